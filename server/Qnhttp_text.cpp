#include "server/Qnhttp_text.h"

#include <strings.h>

#include "ebank/exception.h"
#include "ebank/xml_format.h"
#include "platform/text_codec.h"

namespace {

constexpr const char* kUtf8 = "UTF-8";

bool IsUtf8Name(const std::string& name) {
    return strcasecmp(name.c_str(), "UTF-8") == 0 || strcasecmp(name.c_str(), "UTF8") == 0;
}

}  // namespace

std::string WireEncodingOf(const std::string& declaredEncoding) {
    if (declaredEncoding.empty()) return kUtf8;
    if (strcasecmp(declaredEncoding.c_str(), "GB2312") == 0) return "GBK";
    return declaredEncoding;
}

std::string DecodeRequestBody(const std::string& body) {
    const std::string encoding = WireEncodingOf(ebank::XmlDeclaredEncoding(body));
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
    if (!platform::ConvertText(text, kUtf8, encoding, wire.bytes, platform::InvalidInput::Fail)) {
        return {text, kUtf8};
    }
    wire.charset = encoding;
    return wire;
}
