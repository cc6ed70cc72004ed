/*
 * Scans text for tags from a given offset and reports where they stand as byte offsets, so a
 * caller can go on from tag.end to reach the next one. NextMarkupTag finds a '<' and decides by
 * the character after it: ReadOther looks for the closer of comments and the like, end tags are
 * finished on the spot, and ReadAttributes takes start tags to their end. Broken markup raises no
 * error; it shows in closed and attributesRead, or is passed over as text.
 */
#include "ebank/markup_tags.h"

namespace ebank {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsNameChar(char c) { return !IsBlank(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\''; }

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    return at;
}

// A comment, CDATA section, declaration or instruction ends at its own closer.
void ReadOther(std::string_view text, MarkupTag& tag) {
    tag.kind = MarkupTag::Kind::kOther;
    const std::string_view rest = text.substr(tag.begin);
    std::string_view closer = ">";
    if (rest.starts_with("<!--")) closer = "-->";
    else if (rest.starts_with("<![CDATA[")) closer = "]]>";
    else if (rest.starts_with("<?")) closer = "?>";
    // The search starts past the two opening characters. In "<!--a-->" the closer is found at 5,
    // which gives an end of 8.
    const std::size_t at = text.find(closer, tag.begin + 2);
    tag.closed = at != std::string_view::npos;
    tag.end = tag.closed ? at + closer.size() : text.size();
}

// The attributes after the name, up to the tag's '>'; on broken syntax the
// tag still ends at the next '>' outside quotes.
void ReadAttributes(std::string_view text, std::size_t at, MarkupTag& tag) {
    for (;;) {
        at = SkipBlanks(text, at);
        if (at >= text.size()) break;
        // A '/' without a '>' after it is not an end; it fails below as an empty attribute name.
        if (text[at] == '>' || text.substr(at, 2) == "/>") {
            if (text[at] == '/') tag.kind = MarkupTag::Kind::kEmpty;
            tag.closed = true;
            tag.end = at + (text[at] == '/' ? 2 : 1);
            return;
        }
        const std::size_t nameBegin = at;
        while (at < text.size() && IsNameChar(text[at])) ++at;
        MarkupTag::Attribute attribute;
        attribute.name = std::string(text.substr(nameBegin, at - nameBegin));
        at = SkipBlanks(text, at);
        if (attribute.name.empty() || at >= text.size() || text[at] != '=') break;
        at = SkipBlanks(text, at + 1);
        if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) break;
        // Only the kind of quote that opened the value closes it, so a '>' or the other quote
        // inside belongs to the value.
        const std::size_t close = text.find(text[at], at + 1);
        if (close == std::string_view::npos) break;
        attribute.valueBegin = at + 1;
        attribute.valueEnd = close;
        tag.attributes.push_back(std::move(attribute));
        at = close + 1;
    }
    // Reached on broken syntax and when the text ends inside the tag. Attributes already read are
    // dropped, and the scan restarts at the tag's beginning so that quotes are paired from there:
    // "<a b/>" ends at 6 as kEmpty, without attributes.
    tag.attributesRead = false;
    tag.attributes.clear();
    char quote = 0;
    for (at = tag.begin + 1; at < text.size(); ++at) {
        const char c = text[at];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            if (text[at - 1] == '/' && tag.kind == MarkupTag::Kind::kStart) tag.kind = MarkupTag::Kind::kEmpty;
            tag.closed = true;
            tag.end = at + 1;
            return;
        }
    }
    tag.closed = false;
    tag.end = text.size();
}

}  // namespace

bool SameNameAnyCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        // Only A to Z are folded; other bytes must be identical, whatever the locale.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool NextMarkupTag(std::string_view text, std::size_t from, MarkupTag& tag) {
    for (std::size_t at = text.find('<', from); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (at + 1 >= text.size()) return false;
        const char next = text[at + 1];
        // Each candidate starts from a fresh tag, so a caller may reuse one; after a false result
        // it can still hold a rejected candidate.
        tag = MarkupTag{};
        tag.begin = at;
        if (next == '!' || next == '?') {
            ReadOther(text, tag);
            return true;
        }
        const bool end = next == '/';
        std::size_t nameEnd = at + (end ? 2 : 1);
        while (nameEnd < text.size() && IsNameChar(text[nameEnd])) ++nameEnd;
        if (nameEnd == at + (end ? 2 : 1)) continue;  // "<" or "</" that no name follows: text
        tag.name = std::string(text.substr(at + (end ? 2 : 1), nameEnd - at - (end ? 2 : 1)));
        if (end) {
            tag.kind = MarkupTag::Kind::kEnd;
            const std::size_t close = SkipBlanks(text, nameEnd);
            tag.closed = close < text.size() && text[close] == '>';
            if (!tag.closed) continue;  // "</name" without its '>' ends nothing
            tag.end = close + 1;
            return true;
        }
        tag.kind = MarkupTag::Kind::kStart;
        // A start tag is reported even when its '>' is missing, so callers have to look at closed.
        ReadAttributes(text, nameEnd, tag);
        return true;
    }
    return false;
}

}  // namespace ebank
