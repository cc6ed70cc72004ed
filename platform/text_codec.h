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

enum class Unmappable {
    Question,            // a character the target cannot hold becomes "?"
    CharacterReference,  // ... or an XML character reference ("&#x4E2D;")
    Fail,                // ... or the conversion fails
};

// Encoding names longer than this are refused without asking iconv.
constexpr std::size_t kMaxEncodingNameLength = 40;

// The name a converter is opened with: trimmed of blanks and upper-cased;
// "" for a name that is empty, too long, or holds anything but letters,
// digits and "-_.:" (so no iconv option suffix such as "//IGNORE").
std::string NormalizedEncodingName(std::string_view name);

// Converts between two encodings that iconv knows; the names are normalised
// first. False for a refused or unknown encoding name, or for invalid input
// when asked to fail on it; the output is then left empty. Converters are
// shared by every thread and only a bounded number of them is kept open.
bool ConvertText(std::string_view input, const std::string& fromEncoding, const std::string& toEncoding,
                 std::string& output, InvalidInput invalid = InvalidInput::Fail,
                 Unmappable unmappable = Unmappable::Question);

// UTF-8 to GBK and back for display; unmappable characters and invalid bytes
// become "?".
std::string Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);

// The length in bytes of the GBK form of a UTF-8 text, counted the way
// Utf8ToGbk would write it.
std::size_t GbkLength(std::string_view utf8);

// UTF-8 to GBK for text that must arrive unchanged: false, and gbk left
// empty, when a character has no GBK form or the input is not valid UTF-8.
bool Utf8ToGbkExactly(std::string_view utf8, std::string& gbk);

bool IsValidUtf8(std::string_view text);
bool IsKnownEncoding(const std::string& name);

}  // namespace platform
