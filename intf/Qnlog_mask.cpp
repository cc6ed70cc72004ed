#include "intf/Qnlog_mask.h"

#include <string_view>

#include "ebank/list.h"
#include "ebank/markup_tags.h"
#include "ebank/sax_parser.h"

namespace {

using ebank::MarkupTag;
using ebank::SameNameAnyCase;

constexpr const char* kListTag = "list";
constexpr const char* kMaskFieldName = "MaskField";
constexpr const char* kNameAttribute = "name";
constexpr std::string_view kDeclarationStart = "<?xml";
constexpr std::string_view kDeclarationEnd = "?>";

// Names whose whole value is secret, and the one that holds a proxy text; as
// elements and as attributes, in any case.
constexpr std::string_view kSecretNames[] = {"encryptPswd", "passWord", "oldPassWord",
                                             "newPassWord", "CertIndex", "ProxyPassword"};
constexpr std::string_view kProxyName = "Proxy";

enum class Secret { kNone, kWhole, kProxy };

Secret SecretOf(std::string_view name) {
    // A prefix does not hide a secret: "ns:passWord" is a passWord.
    if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    for (const std::string_view secret : kSecretNames) {
        if (SameNameAnyCase(name, secret)) return Secret::kWhole;
    }
    return SameNameAnyCase(name, kProxyName) ? Secret::kProxy : Secret::kNone;
}

bool ContainsAnyCase(std::string_view text, std::string_view name) {
    for (std::size_t at = 0; at + name.size() <= text.size(); ++at) {
        if (SameNameAnyCase(text.substr(at, name.size()), name)) return true;
    }
    return false;
}

// Whether a tag whose attributes do not read may hide a secret.
bool MentionsSecret(std::string_view tagText) {
    for (const std::string_view secret : kSecretNames) {
        if (ContainsAnyCase(tagText, secret)) return true;
    }
    return ContainsAnyCase(tagText, kProxyName) || ContainsAnyCase(tagText, kMaskFieldName);
}

// The text of an element or of an attribute value as the document reader
// reads it (entities, character references, CDATA); false when the reader
// refuses it (markup inside, a broken entity, bytes that are not UTF-8).
class TextReader : public ebank::SAXContentHandlerImpl {
public:
    bool startElement(const std::string& name, const ebank::MapString& attributes) override {
        if (++elements_ > 1) return false;
        if (const auto value = attributes.find("v"); value != attributes.end()) attribute = value->second;
        return SAXContentHandlerImpl::startElement(name, attributes);
    }
    bool endElement(const std::string&) override {
        text = text_;
        return true;
    }
    std::string text;
    std::string attribute;

private:
    int elements_ = 0;
};

bool ReadElementText(std::string_view raw, std::string& text) {
    TextReader reader;
    if (!ebank::ParseXml("<v>" + std::string(raw) + "</v>", reader)) return false;
    text = std::move(reader.text);
    return true;
}

bool ReadAttributeValue(std::string_view raw, char quote, std::string& value) {
    TextReader reader;
    if (!ebank::ParseXml(std::string("<v v=") + quote + std::string(raw) + quote + "/>", reader)) return false;
    value = std::move(reader.attribute);
    return true;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// One '*' per byte of the value as read; of a proxy text only its password.
// A value the reader refuses is starred byte for byte as it stands.
std::string MaskedValue(std::string_view raw, bool readable, const std::string& value, Secret secret) {
    if (!readable) return std::string(raw.size(), '*');
    return secret == Secret::kProxy ? Escaped(MaskProxyText(value)) : std::string(value.size(), '*');
}

std::string WithoutDeclaration(const std::string& xml) {
    if (!xml.starts_with(kDeclarationStart)) return xml;
    const std::size_t end = xml.find(kDeclarationEnd);
    return end == std::string::npos ? xml : xml.substr(end + kDeclarationEnd.size());
}

// The masked form of one "MaskField" list; kHiddenMaskFieldList when it does not read.
std::string MaskedListText(const std::string& listText) {
    try {
        const ebank::List source(listText);
        ebank::List masked;
        masked.SetAttribute(kNameAttribute, kMaskFieldName);
        for (std::size_t i = 0; i < source.GetRowCount(); ++i) {
            ebank::Field first = source.GetRowRefConst(i).GetFieldAt(0);
            first.SetValue(std::string(first.GetValue().size(), '*'));
            for (const auto& [name, value] : first.GetAttributes()) {
                if (SecretOf(name) != Secret::kNone) first.SetAttribute(name, std::string(value.size(), '*'));
            }
            ebank::Row row;
            row.SetField(first);
            masked.AddRow(row);
        }
        return WithoutDeclaration(masked.ToString());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return kHiddenMaskFieldList;
    }
}

bool IsMaskFieldList(std::string_view body, const MarkupTag& tag) {
    if (!SameNameAnyCase(tag.name, kListTag)) return false;
    if (!tag.attributesRead) return ContainsAnyCase(body.substr(tag.begin, tag.end - tag.begin), kMaskFieldName);
    for (const MarkupTag::Attribute& attribute : tag.attributes) {
        if (SameNameAnyCase(attribute.name, kNameAttribute) &&
            SameNameAnyCase(body.substr(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin), kMaskFieldName)) {
            return true;
        }
    }
    return false;
}

// The first end tag of that name (any case) after from; false when none.
bool FindEndTag(std::string_view body, std::string_view name, std::size_t from, MarkupTag& end) {
    while (ebank::NextMarkupTag(body, from, end)) {
        if (end.kind == MarkupTag::Kind::kEnd && SameNameAnyCase(end.name, name)) return true;
        from = end.end;
    }
    return false;
}

// The tag with the values of its secret attributes starred; a tag whose
// attributes do not read and that names a secret is hidden whole.
std::string MaskedTag(std::string_view body, const MarkupTag& tag) {
    const std::string_view text = body.substr(tag.begin, tag.end - tag.begin);
    if (!tag.attributesRead) return MentionsSecret(text) ? std::string(kHiddenUnreadableTag) : std::string(text);
    std::string out;
    std::size_t copied = tag.begin;
    for (const MarkupTag::Attribute& attribute : tag.attributes) {
        const Secret secret = SecretOf(attribute.name);
        if (secret == Secret::kNone) continue;
        const std::string_view raw = body.substr(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin);
        std::string value;
        const bool readable = ReadAttributeValue(raw, body[attribute.valueBegin - 1], value);
        out.append(body.substr(copied, attribute.valueBegin - copied));
        out += MaskedValue(raw, readable, value, secret);
        copied = attribute.valueEnd;
    }
    out.append(body.substr(copied, tag.end - copied));
    return out;
}

}  // namespace

// The port is sought after the first colon, the user after the next ';', and the rest is the
// password, less one closing ';'. So "host:80;joe;abc;" becomes "host:80;joe;***;". Further
// semicolons inside the password are starred with it, and an empty password adds no stars.
std::string MaskProxyText(const std::string& proxy) {
    const std::size_t colon = proxy.find(':');
    if (colon == std::string::npos) return proxy;
    const std::size_t afterPort = proxy.find(';', colon + 1);
    if (afterPort == std::string::npos) return proxy;
    const std::size_t afterUser = proxy.find(';', afterPort + 1);
    if (afterUser == std::string::npos) return proxy;
    const std::size_t passwordStart = afterUser + 1;
    std::size_t passwordEnd = proxy.size();
    if (passwordEnd > passwordStart && proxy.back() == ';') --passwordEnd;
    std::string masked = proxy;
    masked.replace(passwordStart, passwordEnd - passwordStart, passwordEnd - passwordStart, '*');
    return masked;
}

std::string MaskLogBody(const std::string& body) {
    // Every rule starts at a '<': most lines carry plain text and go as they are.
    if (body.find('<') == std::string::npos) return body;
    std::string out;
    std::size_t copied = 0;
    std::size_t from = 0;
    MarkupTag tag;
    while (ebank::NextMarkupTag(body, from, tag)) {
        from = tag.end;
        if (tag.kind != MarkupTag::Kind::kStart && tag.kind != MarkupTag::Kind::kEmpty) continue;
        out.append(body, copied, tag.begin - copied);
        copied = tag.end;
        if (IsMaskFieldList(body, tag)) {
            // The list runs to the first end of a list; without one, to the end of the body.
            std::size_t regionEnd = body.size();
            bool readable = tag.closed && tag.attributesRead;
            MarkupTag end;
            if (tag.closed && tag.kind == MarkupTag::Kind::kEmpty) {
                regionEnd = tag.end;
            } else if (tag.closed && FindEndTag(body, kListTag, tag.end, end)) {
                regionEnd = end.end;
            } else {
                readable = false;
            }
            out += readable ? MaskedListText(body.substr(tag.begin, regionEnd - tag.begin))
                            : std::string(kHiddenMaskFieldList);
            copied = from = regionEnd;
            continue;
        }
        out += MaskedTag(body, tag);
        const Secret secret = SecretOf(tag.name);
        if (secret == Secret::kNone || tag.kind != MarkupTag::Kind::kStart || !tag.closed) continue;
        MarkupTag end;
        if (!FindEndTag(body, tag.name, tag.end, end)) {
            out += kHiddenUnterminatedSecret;
            return out;
        }
        const std::string_view raw = std::string_view(body).substr(tag.end, end.begin - tag.end);
        std::string value;
        const bool readable = ReadElementText(raw, value);
        out += MaskedValue(raw, readable, value, secret);
        copied = end.begin;
        from = end.begin;
    }
    if (copied == 0) return body;
    out.append(body, copied, std::string::npos);
    return out;
}
