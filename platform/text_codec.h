#pragma once
// Character-set conversion at the edges of the system. In-process text is
// UTF-8; every other encoding is reached through these functions only.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class InvalidInput {
    Fail,     // an invalid byte sequence makes the conversion fail
    Replace,  // each invalid byte becomes "?"
};

// Converts between two encodings that iconv knows. A character the target
// cannot hold becomes "?". False for an unknown encoding name, or for invalid
// input when asked to fail on it; the output is then left empty.
bool ConvertText(std::string_view input, const std::string& fromEncoding, const std::string& toEncoding,
                 std::string& output, InvalidInput invalid = InvalidInput::Fail);

// UTF-8 to GBK and back; unmappable characters and invalid bytes become "?".
std::string Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);

// The length in bytes of the GBK form of a UTF-8 text, counted the way
// Utf8ToGbk would write it.
std::size_t GbkLength(std::string_view utf8);

bool IsValidUtf8(std::string_view text);
bool IsKnownEncoding(const std::string& name);

}  // namespace platform
