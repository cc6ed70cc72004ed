#include "server/Qnhttp_text.h"

#include "ebank/exception.h"
#include "ebank/xml_format.h"
#include "platform/text_codec.h"

namespace {

constexpr const char* kUtf8 = "UTF-8";

bool IsUtf8Name(const std::string& name) { return name == "UTF-8" || name == "UTF8"; }

}  // namespace

std::string WireEncodingOf(const std::string& declaredEncoding) {
    if (declaredEncoding.empty()) return kUtf8;
    const std::string name = platform::NormalizedEncodingName(declaredEncoding);
    return name == "GB2312" ? "GBK" : name;
}

std::string DecodeRequestBody(std::string body) {
    const std::string encoding = WireEncodingOf(ebank::XmlDeclaredEncoding(body));
    if (encoding.empty()) throw ebank::TException("ED10315");
    if (IsUtf8Name(encoding)) {
        if (!platform::IsValidUtf8(body)) throw ebank::TException("ED10315");
        return body;
    }
    std::string text;
    if (!platform::ConvertText(body, encoding, kUtf8, text, platform::InvalidInput::Fail)) {
        throw ebank::TException("ED10315");
    }
    return text;
}

WireText EncodeReplyBody(const std::string& text) {
    const std::string encoding = WireEncodingOf(ebank::XmlDeclaredEncoding(text));
    if (IsUtf8Name(encoding)) return {text, kUtf8};
    WireText wire;
    if (!platform::ConvertText(text, kUtf8, encoding, wire.bytes, platform::InvalidInput::Fail,
                               platform::Unmappable::CharacterReference)) {
        return {text, kUtf8};
    }
    wire.charset = encoding;
    return wire;
}
