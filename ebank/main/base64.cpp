/*
 * Decodes Base64 text in two stages: it first gathers the alphabet characters, then completes the
 * padding and hands the result to the kavro decoder. Base64Decode wraps the buffer version with an
 * output as long as the text, which is enough because four characters give at most three bytes.
 */
#include "ebank/main/base64.h"

#include <cstring>

#include "kavrobank/base64_alphabet.h"
#include "kavrobank/sm_algorithms.h"

namespace ebank {

namespace {
// Above 63, the largest 6-bit value, so it cannot be mistaken for a decoded character.
constexpr int kOutside = 65;
}

int Base64CharValue(unsigned char c) {
    const int value = kavro::Base64Value(static_cast<char>(c));
    return value < 0 ? kOutside : value;
}

int Base64DecodeBuffer(const char* input, int count, unsigned char* output, int capacity) {
    if (input == nullptr || count <= 0) {
        return 0;
    }
    // The alphabet characters before the first "=", read while the groups
    // decoded so far leave room for one more.
    std::string symbols;
    int pos = 0;
    // Room is counted in whole groups: with capacity 8, reading stops at 8 symbols, since 6 < 6
    // fails, and 6 bytes are written.
    for (; pos < count && static_cast<int>(symbols.size() / 4 * 3) < capacity - 2; ++pos) {
        if (input[pos] == '=') break;
        if (Base64CharValue(static_cast<unsigned char>(input[pos])) != kOutside) symbols.push_back(input[pos]);
    }
    switch (symbols.size() % 4) {
    case 1:
        // One leftover character carries 6 bits, less than a byte.
        return 0;
    case 2:
        // Two characters make one byte only when "==" completes the group.
        if (pos + 1 >= count || input[pos + 1] != '=') return 0;
        symbols += "==";
        break;
    case 3:
        // Three characters hold two bytes, with or without padding in the input: "QUI" becomes
        // "QUI=" and gives "AB".
        symbols += '=';
        break;
    default:
        break;
    }
    std::string bytes;
    if (!kavro::Base64Decode(symbols, bytes)) return 0;
    std::memcpy(output, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

std::string Base64Decode(const std::string& text) {
    std::string buffer(text.size(), '\0');
    const int size = static_cast<int>(text.size());
    const int written = Base64DecodeBuffer(text.data(), size, reinterpret_cast<unsigned char*>(buffer.data()), size);
    buffer.resize(static_cast<std::size_t>(written));
    return buffer;
}

}  // namespace ebank
