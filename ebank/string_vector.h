#pragma once
// A list of byte strings with escaped splitting and joining: the form in
// which error items travel across a library boundary as one text.

#include <string>
#include <vector>

namespace ebank {

class StringVector : public std::vector<std::string> {
public:
    using std::vector<std::string>::vector;

    StringVector() = default;
    // Empty, then Split(text, delimiter, unescape).
    StringVector(const std::string& text, const std::string& delimiter, bool unescape);

    // Replaces the content with the pieces of the text. An empty text or an
    // empty delimiter leaves the content untouched. Escaped delimiters
    // ("\" before the delimiter) are restored in the pieces; with unescape
    // set, doubled backslashes are collapsed as well.
    void Split(const std::string& text, const std::string& delimiter, bool unescape);

    // All items, each escaped (backslashes doubled, separators preceded by a
    // backslash), separated by the separator; with trailing set, one more
    // separator at the end.
    std::string Join(const std::string& separator, bool trailing) const;
};

}  // namespace ebank
