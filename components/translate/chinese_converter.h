#pragma once
// Traditional <-> Simplified Chinese conversion. One converter per direction
// serves every thread at once; it is made on first use and kept.

#include <cstdint>
#include <string>

namespace translate {

enum class Direction : std::uint8_t {
    TraditionalToSimplified = 0,
    SimplifiedToTraditional = 1,
};

// The converted text. Throws component::Failure for a text that is not valid
// UTF-8 or when the conversion data cannot be loaded.
std::string ConvertChinese(const std::string& text, Direction direction);

}  // namespace translate
