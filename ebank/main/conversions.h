#pragma once
// Byte-buffer and number conversions of the main program.

#include <cstdint>
#include <string>

namespace ebank {

// A byte string of the count bytes; "" for a null pointer or a count below 1.
std::string BytesToString(const unsigned char* bytes, int count);
// Copies the text's bytes to the output, without a terminator; the output
// must hold the text's length.
void StringToBytes(std::string text, unsigned char* output);
// The decimal value of the text: leading white space, an optional sign, then
// digits up to the first other character; 0 when no digit follows. Values
// outside the 32-bit range give its nearest end.
std::int32_t StringToLong(const std::string& text);

}  // namespace ebank
