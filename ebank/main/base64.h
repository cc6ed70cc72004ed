#pragma once
// Base64 decoding (standard alphabet) of the main program.

#include <string>

namespace ebank {

// The 6-bit value of a Base64 character; 65 for a byte outside the alphabet.
int Base64CharValue(unsigned char c);
// Decodes up to the first "=", skipping bytes outside the alphabet; the number
// of bytes written, 0 for an input it cannot decode.
int Base64DecodeBuffer(const char* input, int count, unsigned char* output, int capacity);
// The decoded bytes; "" for an input it cannot decode.
std::string Base64Decode(const std::string& text);

}  // namespace ebank
