/*
 * Scans the start of a text for an XML declaration and walks its name="value" pairs until one is
 * named encoding. It works on views of the text and copies only the value returned. A malformed
 * pair ends the scan with an empty result.
 */
#include "ebank/xml_format.h"

#include <string_view>

namespace ebank {

namespace {

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void SkipSpace(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && IsXmlSpace(text[pos])) {
        ++pos;
    }
}

}  // namespace

std::string XmlDeclaredEncoding(const std::string& text) {
    std::string_view view(text);
    if (view.substr(0, 3) == "\xEF\xBB\xBF") {
        view.remove_prefix(3);
    }
    // Only a declaration at the very start counts: "<?xml" and white space.
    if (view.size() < 6 || view.substr(0, 5) != "<?xml" || !IsXmlSpace(view[5])) {
        return std::string();
    }
    const std::size_t end = view.find("?>");
    if (end == std::string_view::npos) {
        return std::string();
    }
    // Begins at the white space after "<?xml", which the loop skips like the space between pairs.
    const std::string_view declaration = view.substr(5, end - 5);

    std::size_t pos = 0;
    for (;;) {
        SkipSpace(declaration, pos);
        if (pos >= declaration.size()) {
            return std::string();
        }
        const std::size_t nameStart = pos;
        while (pos < declaration.size() && !IsXmlSpace(declaration[pos]) && declaration[pos] != '=') {
            ++pos;
        }
        const std::string_view name = declaration.substr(nameStart, pos - nameStart);
        SkipSpace(declaration, pos);
        if (pos >= declaration.size() || declaration[pos] != '=') {
            return std::string();
        }
        ++pos;
        SkipSpace(declaration, pos);
        if (pos >= declaration.size() || (declaration[pos] != '"' && declaration[pos] != '\'')) {
            return std::string();
        }
        // The value runs to the same quote that opened it, so it may contain the other kind.
        const char quote = declaration[pos++];
        const std::size_t close = declaration.find(quote, pos);
        if (close == std::string_view::npos) {
            return std::string();
        }
        if (name == "encoding") {
            return std::string(declaration.substr(pos, close - pos));
        }
        // Goes on after the closing quote: in version="1.0" encoding='UTF-8' the first round
        // passes over version and the second returns UTF-8.
        pos = close + 1;
    }
}

}  // namespace ebank
