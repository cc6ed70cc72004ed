/*
 * Scans markup text once from left to right and returns the highest attribute count met on a
 * single start tag, without building a tree. The outer loop jumps to the next "<", skips comments,
 * CDATA sections and processing instructions whole, and lets an inner loop walk through other
 * tags. The position only moves forward, so the cost stays linear in the length of the text.
 */
#include "server/Qnxml_attribute_count.h"

#include <algorithm>

namespace {

// The position after the end marker, or the end of the text.
std::size_t After(std::string_view text, std::size_t from, std::string_view marker) {
    const std::size_t at = text.find(marker, from);
    // An unterminated section yields the text's size, so the caller's next find returns npos and
    // the scan ends.
    return at == std::string_view::npos ? text.size() : at + marker.size();
}

}  // namespace

std::size_t MostAttributesOnOneElement(std::string_view text) {
    std::size_t most = 0;
    std::size_t pos = 0;
    while ((pos = text.find('<', pos)) != std::string_view::npos) {
        const std::string_view rest = text.substr(pos);
        if (rest.substr(0, 4) == "<!--") {
            // The search starts behind the four opening characters, so their own dashes cannot
            // serve as part of the end marker: "<!-->" does not close itself.
            pos = After(text, pos + 4, "-->");
            continue;
        }
        if (rest.substr(0, 9) == "<![CDATA[") {
            pos = After(text, pos + 9, "]]>");
            continue;
        }
        if (rest.substr(0, 2) == "<?") {
            pos = After(text, pos + 2, "?>");
            continue;
        }
        // Closing tags and declarations still run through the inner loop, which moves pos past
        // them, but their count is dropped. A "<" at the very end has no second character and is
        // no start tag either.
        const bool startTag = rest.size() > 1 && rest[1] != '/' && rest[1] != '!';
        std::size_t count = 0;
        char quote = 0;
        ++pos;
        for (; pos < text.size(); ++pos) {
            const char c = text[pos];
            // Inside a value only the quote character that opened it ends it, so in <e a="x=1>"
            // b='2'> the inner "=" and ">" are passed over and the count is 2.
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                ++count;
            } else if (c == '>') {
                ++pos;
                break;
            }
        }
        if (startTag) most = std::max(most, count);
    }
    return most;
}
