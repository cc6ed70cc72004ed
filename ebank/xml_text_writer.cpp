#include "ebank/xml_text_writer.h"

#include <array>
#include <set>
#include <string_view>
#include <utility>

#include "ebank/exception.h"

namespace ebank {

namespace {

const char kXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";
const char kXmlnsNamespace[] = "http://www.w3.org/2000/xmlns/";

// Reads one UTF-8 sequence at pos; false for an invalid or overlong one.
bool NextCodePoint(std::string_view text, std::size_t& pos, char32_t& point) {
    // Reads a byte at once, so pos must lie inside the text.
    const auto lead = static_cast<unsigned char>(text[pos]);
    int length = 0;
    // The smallest value that needs this many bytes; a smaller result means an overlong form, such
    // as C0 80 for 0.
    char32_t min = 0;
    if (lead < 0x80) {
        point = lead;
        ++pos;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, point = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, point = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, point = lead & 0x07, min = 0x10000;
    } else {
        return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (pos + static_cast<std::size_t>(length) > text.size()) {
        return false;
    }
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80) {
            return false;
        }
        // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        point = (point << 6) | (next & 0x3F);
    }
    // pos moves before the last check, so after a false result it may lie past the bad sequence;
    // callers stop there and do not use it.
    pos += static_cast<std::size_t>(length);
    return point >= min && point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
}

// Decoding alone is not enough: a control character such as 0x1 is valid UTF-8, yet XML 1.0 has no
// way to write it, not even as a character reference.
bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The colon is left out because SplitQName has already cut the name there.
bool IsNameStartChar(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Digits, "-" and "." may follow but not lead: "a-1" is a name and "-a" is not.
bool IsNameChar(char32_t c) {
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// A name without a colon.
bool IsNCName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    std::size_t pos = 0;
    bool first = true;
    while (pos < name.size()) {
        // Holds the character itself for ASCII; for other bytes NextCodePoint replaces it with the
        // decoded value.
        char32_t c = static_cast<unsigned char>(name[pos]);
        if (c < 0x80) {
            ++pos;  // the common case, without decoding
        } else if (!NextCodePoint(name, pos, c)) {
            return false;
        }
        if (!(first ? IsNameStartChar(c) : IsNameChar(c))) {
            return false;
        }
        first = false;
    }
    return true;
}

// Splits "prefix:local" (or "local"); false unless both parts are NCNames.
bool SplitQName(std::string_view name, std::string_view& prefix, std::string_view& local) {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) {
        prefix = {};
        local = name;
        return IsNCName(local);
    }
    // Cuts at the first colon, so in "a:b:c" the second one lands in local and is refused there.
    // An empty part, as in ":a" or "a:", fails too.
    prefix = name.substr(0, colon);
    local = name.substr(colon + 1);
    return IsNCName(prefix) && IsNCName(local);
}

bool IsXmlText(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte >= 0x20 && byte < 0x80) {
            ++pos;  // printable ASCII: always XML text
            continue;
        }
        char32_t c = 0;
        if (!NextCodePoint(text, pos, c) || !IsXmlChar(c)) {
            return false;
        }
    }
    return true;
}

// Checks the form only, not whether such an encoding exists. Quotes and markup cannot pass, so the
// constructor can write the name without escaping.
bool IsEncodingName(std::string_view name) {
    auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (name.empty() || !isLetter(name[0])) {
        return false;
    }
    for (char c : name.substr(1)) {
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

// The replacement of a byte that must not be written as it is: what markup
// would otherwise take, and the characters that end-of-line and
// attribute-value normalisation would change. Null for every other byte.
const char* EscapeOf(char c, bool attribute) {
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '\r': return "&#13;";
    case '"': return attribute ? "&quot;" : nullptr;
    case '\n': return attribute ? "&#10;" : nullptr;
    case '\t': return attribute ? "&#9;" : nullptr;
    default: return nullptr;
    }
}

// Copies the text in runs between the bytes that need escaping.
void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
    // Start of the stretch not yet copied. For "a<b" the loop appends "a" and "&lt;" and sets run
    // to 2, and the last append adds "b".
    std::size_t run = 0;
    // Going byte by byte is enough for UTF-8, as the bytes of a longer sequence are 0x80 or above
    // and never equal an escaped character.
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char* escape = EscapeOf(text[pos], attribute);
        if (escape == nullptr) {
            continue;
        }
        out.append(text.data() + run, pos - run);
        out += escape;
        run = pos + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

// The bytes that character data carries as they are: printable ASCII
// besides markup, tab and line feed.
constexpr std::array<bool, 256> PlainTextBytes() {
    std::array<bool, 256> plain{};
    for (int byte = 0x20; byte < 0x80; ++byte) plain[byte] = true;
    plain['\t'] = plain['\n'] = true;
    plain['&'] = plain['<'] = plain['>'] = false;
    return plain;
}

constexpr std::array<bool, 256> kPlainTextBytes = PlainTextBytes();

// AppendEscaped and IsXmlText of character data in one pass.
bool AppendEscapedText(std::string& out, std::string_view text) {
    std::size_t run = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (kPlainTextBytes[static_cast<unsigned char>(text[pos])]) {
            ++pos;
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte >= 0x80) {
            char32_t c = 0;
            if (!NextCodePoint(text, pos, c) || !IsXmlChar(c)) {
                return false;
            }
            continue;
        }
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            return false;
        }
        const char* escape = EscapeOf(text[pos], false);
        if (escape != nullptr) {
            out.append(text.data() + run, pos - run);
            out += escape;
            run = pos + 1;
        }
        ++pos;
    }
    out.append(text.data() + run, text.size() - run);
    return true;
}

}  // namespace

// The encoding is only named in the declaration; the text is written as the UTF-8 bytes given. An
// empty name leaves the declaration without one.
XmlTextWriter::XmlTextWriter(const std::string& encoding) {
    out_ = "<?xml version=\"1.0\"";
    if (!encoding.empty()) {
        if (!IsEncodingName(encoding)) {
            throw TException("ET10071");
        }
        out_ += " encoding=\"" + encoding + "\"";
    }
    out_ += "?>";
}

// Resolves a prefix from the inside out, so that an inner declaration hides an outer one. The new
// element is passed separately because it is not on the stack yet. The pointer leads into a
// namespace map, so it is used before the stack changes; null means the prefix is not declared.
const std::string* XmlTextWriter::FindNamespace(const std::string& prefix, const OpenElement& element) const {
    if (auto it = element.namespaces.find(prefix); it != element.namespaces.end()) {
        return &it->second;
    }
    for (auto open = open_.rbegin(); open != open_.rend(); ++open) {
        if (auto it = open->namespaces.find(prefix); it != open->namespaces.end()) {
            return &it->second;
        }
    }
    static const std::string xmlNamespace = kXmlNamespace;
    // This prefix is bound in every document without a declaration.
    return prefix == "xml" ? &xmlNamespace : nullptr;
}

// Makes every check before it touches out_ or open_, so a refused element leaves the writer as it
// was.
void XmlTextWriter::StartElement(const std::string& name, const MapString& attributes) {
    if (rootWritten_ && open_.empty()) {
        throw TException("ET10068");  // a document has one root
    }
    OpenElement element{name, {}, true};

    // Namespace declarations first, so prefixes of this very element resolve.
    for (const auto& [attribute, value] : attributes) {
        // Attributes with an empty value are passed over in all three loops, neither checked nor
        // written, so an empty xmlns does not cancel a default namespace.
        if (value.empty()) {
            continue;
        }
        if (attribute.compare(0, 5, "xmlns") != 0) {
            continue;
        }
        if (!IsXmlText(value)) {
            throw TException("ET10073");
        }
        std::string prefix;
        if (attribute.size() > 5) {
            // A name that merely begins with these letters, such as "xmlnsa", is refused here
            // instead of passing as a plain attribute.
            if (attribute[5] != ':' || !IsNCName(std::string_view(attribute).substr(6))) {
                throw TException("ET10072");
            }
            prefix = attribute.substr(6);
            // The prefix xml and its namespace are allowed only together: either one without the
            // other makes the two comparisons differ.
            const bool reserved = prefix == "xmlns" || (prefix == "xml") != (value == kXmlNamespace);
            if (reserved) {
                throw TException("ET10072");
            }
        }
        if (value == kXmlnsNamespace || (prefix.empty() && value == kXmlNamespace)) {
            throw TException("ET10073");
        }
        // The empty prefix stands for the default namespace.
        element.namespaces[prefix] = value;
    }

    std::string_view prefix;
    std::string_view local;
    if (!SplitQName(name, prefix, local) || (!prefix.empty() && FindNamespace(std::string(prefix), element) == nullptr)) {
        throw TException("ET10062");
    }

    // Attributes must differ by namespace and local name, not just as written: with a and b both
    // bound to "u", a:x and b:x both become ("u", "x") and the second is refused.
    std::set<std::pair<std::string, std::string>> expandedNames;
    for (const auto& [attribute, value] : attributes) {
        if (value.empty() || attribute.compare(0, 5, "xmlns") == 0) {
            continue;
        }
        if (!SplitQName(attribute, prefix, local)) {
            throw TException("ET10072");
        }
        // Stays empty for an attribute without a prefix, since the default namespace does not
        // apply to attributes.
        std::string namespaceName;
        if (!prefix.empty()) {
            const std::string* found = FindNamespace(std::string(prefix), element);
            if (found == nullptr) {
                throw TException("ET10072");
            }
            namespaceName = *found;
        }
        if (!expandedNames.emplace(namespaceName, std::string(local)).second) {
            throw TException("ET10072");
        }
        // Checked here because AppendEscaped escapes but does not validate.
        if (!IsXmlText(value)) {
            throw TException("ET10073");
        }
    }

    // Completes the parent's start tag, so it must run before the new element becomes the top of
    // the stack.
    CloseStartTag();
    out_ += '<';
    out_ += name;
    for (const auto& [attribute, value] : attributes) {
        if (value.empty()) {
            continue;
        }
        out_ += ' ';
        out_ += attribute;
        out_ += "=\"";
        AppendEscaped(out_, value, true);
        out_ += '"';
    }
    open_.push_back(std::move(element));
    rootWritten_ = true;
}

void XmlTextWriter::Text(const std::string& text) {
    if (open_.empty()) {
        throw TException("ET10069");
    }
    // Returning before the tag is closed lets an element given only empty text still end as "/>".
    if (text.empty()) {
        return;
    }
    CloseStartTag();
    // Checked while it is copied: a failure discards the whole writing.
    if (!AppendEscapedText(out_, text)) {
        throw TException("ET10071");
    }
}

void XmlTextWriter::EndElement() {
    if (open_.empty()) {
        throw TException("ET10069");
    }
    // Still open means that neither text nor a child was written.
    if (open_.back().startTagOpen) {
        out_ += "/>";
    } else {
        out_ += "</";
        out_ += open_.back().name;
        out_ += '>';
    }
    open_.pop_back();
}

std::string XmlTextWriter::Finish() {
    // Refuses a document without a root as well as one with elements still open.
    if (!rootWritten_ || !open_.empty()) {
        throw TException("ET10068");
    }
    // Moves the text out, so a writer serves for one document.
    return std::move(out_);
}

// Does nothing when no tag is pending, so callers need not check before they write content.
void XmlTextWriter::CloseStartTag() {
    if (!open_.empty() && open_.back().startTagOpen) {
        out_ += '>';
        open_.back().startTagOpen = false;
    }
}

}  // namespace ebank
