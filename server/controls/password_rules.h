#pragma once
// What the password control reports about the typed text without handing it
// out: its length (property 7) and its complexity flag (property 9).

#include <cstddef>
#include <string>
#include <string_view>

namespace controls {

// 0 when the text meets the complexity pattern, 1 when it does not. The
// pattern is an ECMAScript regular expression searched for anywhere in the
// text, so it anchors itself where it wants to; it matches on characters,
// not bytes. An empty pattern is met by every text; a pattern that is not a
// valid expression, or a text that is not UTF-8, is never met.
int ComplexityFlag(std::string_view utf8Password, const std::string& pattern);

// Whether the pattern is a valid expression (for the settings that carry it).
bool IsValidComplexityPattern(const std::string& pattern);

}  // namespace controls
