/*
 * Hides secrets in a text by scanning for the few tags that matter instead of parsing the whole
 * document, so fragments and broken markup pass through too. MaskLogBody drives the passes: first
 * the "MaskField" lists, then one pass per secret element name, then one per proxy element name,
 * each working on the result of the one before. The passes share the same tag finders and copy the
 * stretches between replaced regions byte for byte. Where a list or a value cannot be delimited or
 * read, a fixed marker takes its place.
 */
#include "intf/Qnlog_mask.h"

#include <map>
#include <utility>

#include "ebank/list.h"

namespace {

constexpr const char* kListTag = "list";
constexpr const char* kMaskFieldName = "MaskField";
constexpr const char* kNameAttribute = "name";
constexpr const char* kDeclarationStart = "<?xml";
constexpr const char* kDeclarationEnd = "?>";

// Elements whose whole value is secret, and the ones that hold a proxy text.
const char* const kSecretElements[] = {"encryptPswd", "passWord", "oldPassWord", "newPassWord",
                                       "CertIndex",   "ProxyPassword"};
// Tag names are compared byte for byte, case included, so each spelling needs an entry of its own.
const char* const kProxyElements[] = {"Proxy", "PROXY"};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t SkipBlanks(const std::string& text, std::size_t pos) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    return pos;
}

// What ReadStartTag learned about one tag. The two failures are separate: attributesRead may be
// false while end is still valid, and callers then know where the tag stops but not what it says.
struct StartTag {
    std::size_t end = std::string::npos;  // just after its '>'; npos when the tag never closes
    bool selfClosing = false;
    bool attributesRead = false;  // false when the attribute syntax is broken
    std::map<std::string, std::string> attributes;
};

// The next "<name" that opens an element of exactly that name.
std::size_t FindStartTag(const std::string& text, const std::string& name, std::size_t from) {
    // The character after the name decides: searching "list" accepts "<list>", "<list name=" and
    // "<list/>" but passes over "<listing>". A text that breaks off right after the name counts as
    // a match as well, and ReadStartTag then reports a tag without an end.
    const std::string open = "<" + name;
    for (std::size_t pos = text.find(open, from); pos != std::string::npos; pos = text.find(open, pos + 1)) {
        const std::size_t after = pos + open.size();
        if (after == text.size() || IsBlank(text[after]) || text[after] == '>' || text[after] == '/') return pos;
    }
    return std::string::npos;
}

// Reads the start tag whose name ends at nameEnd: its attributes when their
// syntax holds, and where it ends (the first '>' outside quotes).
StartTag ReadStartTag(const std::string& text, std::size_t nameEnd) {
    StartTag tag;
    tag.attributesRead = true;
    std::size_t pos = nameEnd;
    for (;;) {
        pos = SkipBlanks(text, pos);
        if (pos >= text.size()) break;
        if (text[pos] == '>') {
            tag.end = pos + 1;
            return tag;
        }
        if (text.compare(pos, 2, "/>") == 0) {
            tag.end = pos + 2;
            tag.selfClosing = true;
            return tag;
        }
        // A name stops at a blank, '=', '>' or '/'. A '/' that does not begin "/>" therefore
        // yields an empty name, which counts as broken syntax and leads to the second scan below.
        const std::size_t nameStart = pos;
        while (pos < text.size() && !IsBlank(text[pos]) && text[pos] != '=' && text[pos] != '>' && text[pos] != '/') {
            ++pos;
        }
        const std::string attributeName = text.substr(nameStart, pos - nameStart);
        pos = SkipBlanks(text, pos);
        if (attributeName.empty() || pos >= text.size() || text[pos] != '=') break;
        pos = SkipBlanks(text, pos + 1);
        if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\'')) break;
        // The value runs to the next quote of the same kind, so a '>' or the other quote inside it
        // does not end the tag. It is stored as written, entities undecoded, and a repeated
        // attribute keeps its last value.
        const std::size_t close = text.find(text[pos], pos + 1);
        if (close == std::string::npos) break;
        tag.attributes[attributeName] = text.substr(pos + 1, close - pos - 1);
        pos = close + 1;
    }
    // Broken syntax: the tag still ends at the next '>' outside quotes.
    tag.attributesRead = false;
    // Attributes gathered before the break are dropped, so a caller never acts on half a tag. The
    // second scan starts again at the name and tracks only quotes; a quote left open swallows the
    // rest of the text, and end stays npos.
    tag.attributes.clear();
    char quote = 0;
    for (pos = nameEnd; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            tag.end = pos + 1;
            tag.selfClosing = pos > nameEnd && text[pos - 1] == '/';
            break;
        }
    }
    return tag;
}

// The next "</name>" (blanks allowed before '>') from the position; sets
// afterEnd just past it.
std::size_t FindEndTag(const std::string& text, const std::string& name, std::size_t from, std::size_t& afterEnd) {
    // Blanks are skipped before the check for '>', so "</list >" matches and "</listing>" does
    // not. When nothing matches, afterEnd keeps the value the caller gave it.
    const std::string close = "</" + name;
    for (std::size_t pos = text.find(close, from); pos != std::string::npos; pos = text.find(close, pos + 1)) {
        const std::size_t after = SkipBlanks(text, pos + close.size());
        if (after < text.size() && text[after] == '>') {
            afterEnd = after + 1;
            return pos;
        }
    }
    return std::string::npos;
}

std::string WithoutDeclaration(const std::string& xml) {
    // The rebuilt list is put back into the middle of a body, where XML allows no declaration, so
    // a leading one is cut off. The 5 is the length of "<?xml" and the 2 that of "?>".
    if (xml.compare(0, 5, kDeclarationStart) != 0) return xml;
    const std::size_t end = xml.find(kDeclarationEnd);
    return end == std::string::npos ? xml : xml.substr(end + 2);
}

// The masked form of one "MaskField" list; kHiddenMaskFieldList when it does not read.
std::string MaskedListText(const std::string& listText) {
    try {
        const ebank::List source(listText);
        ebank::List masked;
        masked.SetAttribute(kNameAttribute, kMaskFieldName);
        for (std::size_t i = 0; i < source.GetRowCount(); ++i) {
            ebank::Field first = source.GetRowRefConst(i).GetFieldAt(0);
            // The star count follows the bytes of the value, so a six-byte value becomes "******"
            // and an empty one stays empty.
            first.SetValue(std::string(first.GetValue().size(), '*'));
            ebank::Row row;
            row.SetField(first);
            masked.AddRow(row);
        }
        return WithoutDeclaration(masked.ToString());
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the list, so it goes on to the caller; any
        // other exception means the list could not be read or rebuilt, and the marker replaces it
        // whole.
        throw;
    } catch (...) {
        return kHiddenMaskFieldList;
    }
}

std::string MaskFieldLists(const std::string& body) {
    std::string out;
    // Everything in body before this offset is already represented in out. Lists of other names do
    // not move it, so they are copied along with the next stretch.
    std::size_t copied = 0;
    std::size_t pos = FindStartTag(body, kListTag, 0);
    while (pos != std::string::npos) {
        const StartTag tag = ReadStartTag(body, pos + 1 + std::char_traits<char>::length(kListTag));
        const std::size_t tagEnd = tag.end == std::string::npos ? body.size() : tag.end;
        bool isMaskField;
        if (tag.attributesRead) {
            const auto name = tag.attributes.find(kNameAttribute);
            isMaskField = name != tag.attributes.end() && name->second == kMaskFieldName;
        } else {
            // A tag whose attributes do not read may still name the list.
            isMaskField = body.substr(pos, tagEnd - pos).find(kMaskFieldName) != std::string::npos;
        }
        if (!isMaskField) {
            pos = FindStartTag(body, kListTag, tagEnd);
            continue;
        }
        // The list runs to its end tag; without one, to the end of the body.
        std::size_t regionEnd = body.size();
        bool readable = false;
        if (tag.end != std::string::npos) {
            if (tag.selfClosing) {
                // A self-closing list ends with its own tag; looking for an end tag here would
                // swallow text up to the end of some later list.
                regionEnd = tag.end;
                readable = tag.attributesRead;
            } else if (FindEndTag(body, kListTag, tag.end, regionEnd) != std::string::npos) {
                readable = tag.attributesRead;
            } else {
                regionEnd = body.size();
            }
        }
        out.append(body, copied, pos - copied);
        out += readable ? MaskedListText(body.substr(pos, regionEnd - pos)) : std::string(kHiddenMaskFieldList);
        copied = regionEnd;
        pos = FindStartTag(body, kListTag, regionEnd);
    }
    // A replaced region ends beyond offset 0, so zero here means that no list was replaced.
    if (copied == 0) return body;
    out.append(body, copied, std::string::npos);
    return out;
}

// Expects a point of at most 0x10FFFF, which AppendEntity checks. The lead byte carries the top
// bits and each following byte six more: 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, unsigned long point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// The character an entity at the position stands for; false (nothing
// appended) when no known entity starts there.
bool AppendEntity(const std::string& raw, std::size_t pos, std::string& out, std::size_t& next) {
    static const std::pair<const char*, char> kNamed[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& [entity, character] : kNamed) {
        if (raw.compare(pos, std::char_traits<char>::length(entity), entity) == 0) {
            out += character;
            next = pos + std::char_traits<char>::length(entity);
            return true;
        }
    }
    if (raw.compare(pos, 2, "&#") != 0) return false;
    const bool hex = pos + 2 < raw.size() && (raw[pos + 2] == 'x' || raw[pos + 2] == 'X');
    const std::size_t digits = pos + (hex ? 3 : 2);
    const std::size_t end = raw.find(';', digits);
    // An empty number is refused, and eight digits at most keep point within 32 bits even in
    // hexadecimal. For "&#42;" the loop computes 4, then 4 * 10 + 2 = 42, which is '*'.
    if (end == std::string::npos || end == digits || end - digits > 8) return false;
    unsigned long point = 0;
    for (std::size_t i = digits; i < end; ++i) {
        const char c = raw[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        point = point * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
    }
    if (point > 0x10FFFF) return false;
    AppendUtf8(out, point);
    next = end + 1;
    return true;
}

// An element's text as a reader gives it: entities and character references
// as their characters, CDATA sections as their content.
std::string DecodedValue(const std::string& raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t pos = 0; pos < raw.size();) {
        // The 9 is the length of the opening mark. Content is taken literally, so "&lt;" inside a
        // section counts as four bytes; a section without "]]>" runs to the end of the value.
        if (raw.compare(pos, 9, "<![CDATA[") == 0) {
            const std::size_t end = raw.find("]]>", pos + 9);
            const std::size_t stop = end == std::string::npos ? raw.size() : end;
            out.append(raw, pos + 9, stop - pos - 9);
            pos = end == std::string::npos ? raw.size() : end + 3;
            continue;
        }
        std::size_t next = pos + 1;
        // An '&' that starts no known entity is kept as a plain character, and next then still
        // points just past it.
        if (raw[pos] != '&' || !AppendEntity(raw, pos, out, next)) out += raw[pos];
        pos = next;
    }
    return out;
}

// Undoes the decoding for a proxy text, whose readable parts return into the element; a bare '<'
// or '&' there would break the markup of the line.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// One rule wherever the value stands, in a MaskField list or not: one '*'
// per byte of the value as read, an entity counting as its character.
std::string MaskedValue(const std::string& raw, bool proxyText) {
    // Decoding comes first so that the stars match the value and not its spelling: "a&amp;b" gives
    // three stars, not seven.
    const std::string value = DecodedValue(raw);
    return proxyText ? Escaped(MaskProxyText(value)) : std::string(value.size(), '*');
}

std::string MaskSecretElements(const std::string& text, const std::string& name, bool proxyText) {
    std::string out;
    std::size_t copied = 0;
    std::size_t pos = FindStartTag(text, name, 0);
    while (pos != std::string::npos) {
        const StartTag tag = ReadStartTag(text, pos + 1 + name.size());
        if (tag.end == std::string::npos) break;  // the tag never closes: no value follows
        if (tag.selfClosing) {
            pos = FindStartTag(text, name, tag.end);
            continue;
        }
        std::size_t afterEnd = 0;
        const std::size_t valueEnd = FindEndTag(text, name, tag.end, afterEnd);
        // The start tag goes out unchanged. After the masked value, copied is set to the start of
        // the end tag, so that tag leaves with the next stretch, while the search resumes behind
        // it.
        out.append(text, copied, tag.end - copied);
        // Without an end tag nothing tells where the secret stops, so all that follows the start
        // tag is dropped and the scan ends.
        if (valueEnd == std::string::npos) {
            out += kHiddenUnterminatedSecret;
            return out;
        }
        out += MaskedValue(text.substr(tag.end, valueEnd - tag.end), proxyText);
        copied = valueEnd;
        pos = FindStartTag(text, name, afterEnd);
    }
    if (copied == 0) return text;
    out.append(text, copied, std::string::npos);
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
    // The lists go first, so that they are read from the original text. A value already starred
    // passes through a later pass unchanged, since stars decode to themselves and keep their
    // number.
    std::string text = MaskFieldLists(body);
    for (const char* name : kSecretElements) text = MaskSecretElements(text, name, false);
    for (const char* name : kProxyElements) text = MaskSecretElements(text, name, true);
    return text;
}
