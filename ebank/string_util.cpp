/*
 * Trims and replaces by building new strings, leaving the arguments unchanged. StringReplaceAll
 * gathers its result in a StringBuffer, so a growing result is not recopied along the way.
 */
#include "ebank/string_util.h"

#include "ebank/string_buffer.h"

namespace ebank {

namespace {
constexpr int kNextChunkSize = 10240;
}

std::string StringTrimLeft(const std::string& text) {
    // Empty or all-blank text finds nothing and gives an empty result.
    const std::size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

std::string StringTrimRight(const std::string& text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string StringTrim(const std::string& text) { return StringTrimRight(StringTrimLeft(text)); }

std::string StringReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement) {
    if (pattern.empty()) {
        return text;
    }
    // A first chunk of the text's length holds any shorter result whole.
    StringBuffer buffer(static_cast<int>(text.size()), kNextChunkSize);
    std::size_t position = 0;
    for (;;) {
        const std::size_t found = text.find(pattern, position);
        if (found == std::string::npos) {
            break;
        }
        buffer.AppendChars(text.substr(position, found - position));
        buffer.AppendChars(replacement);
        // Going on after the whole match keeps matches apart: "aaa" with "aa" replaced by "b"
        // gives "ba".
        position = found + pattern.size();
    }
    buffer.AppendChars(text.substr(position));
    return buffer.ToString();
}

}  // namespace ebank
