#pragma once
// Trimming and replacing on byte strings. A blank is the character 0x20 only.

#include <string>

namespace ebank {

std::string StringTrimLeft(const std::string& text);
std::string StringTrimRight(const std::string& text);
std::string StringTrim(const std::string& text);

// Every occurrence of the pattern replaced, left to right, never overlapping;
// the replacement is not searched again. An empty pattern leaves the text as it is.
std::string StringReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement);

}  // namespace ebank
