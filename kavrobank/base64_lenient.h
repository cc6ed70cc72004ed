#pragma once
// The length rules and the forgiving decoder of the Base64 exports. Callers
// rely on them as they are: zero bytes at the end of the data are not
// encoded, and any "=" in a text counts as padding.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavro {

// The data length without the run of zero bytes that reaches its end; 0 for
// a length of 0 or less.
std::size_t EncodedDataLength(const char* data, int dataLen);

// 3 bytes per four characters, less 2 when the text holds "==" anywhere,
// else less 1 when it holds "=" anywhere; may be negative.
std::int64_t DecodedLength(std::string_view text);

// Decodes the complete groups of four; characters outside the alphabet count
// as 0, and the result is cut to DecodedLength (at least 0).
std::string DecodeLenient(std::string_view text);

}  // namespace kavro
