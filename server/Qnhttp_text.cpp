#include "server/Qnhttp_text.h"

#include "ebank/exception.h"
#include "ebank/xml_format.h"
#include "platform/text_codec.h"

namespace {

constexpr const char* kUtf8 = "UTF-8";

bool IsUtf8Name(const std::string& name) { return name == "UTF-8" || name == "UTF8"; }

// The converters write the euro sign in GBK and BIG5 as vendor extensions
// (0x80, 0xA3E1) that strict readers of those encodings refuse; as a
// character reference every reader takes it.
std::string EuroAsReference(const std::string& text) {
    static const std::string kEuro = "\xE2\x82\xAC";
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(kEuro, from)) != std::string::npos; from = at + kEuro.size()) {
        out.append(text, from, at - from);
        out += "&#x20AC;";
    }
    out.append(text, from, std::string::npos);
    return out;
}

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
    // Written in the declared encoding itself, so that a reader that takes
    // the label at its word reads every byte: a declared GB2312 gets no
    // GBK-only bytes, what it lacks becomes a character reference.
    const std::string declared = ebank::XmlDeclaredEncoding(text);
    const std::string encoding = declared.empty() ? kUtf8 : platform::NormalizedEncodingName(declared);
    if (IsUtf8Name(encoding)) return {text, kUtf8};
    WireText wire;
    if (!platform::ConvertText(EuroAsReference(text), kUtf8, encoding, wire.bytes, platform::InvalidInput::Fail,
                               platform::Unmappable::CharacterReference)) {
        return {text, kUtf8};
    }
    wire.charset = encoding;
    return wire;
}
