/*
 * Converts between bytes and padded Base64 text, three bytes to four characters at a time.
 * Decoding is strict: the length, the alphabet and the place of the padding must all be right.
 * Base64DecodeLines first drops the white space and then applies the same strict decoder.
 */
#include "kavrobank/base64_alphabet.h"
#include "kavrobank/sm_algorithms.h"

#include <cstdint>

namespace kavro {

std::string Base64Encode(std::string_view data) {
    std::string text;
    text.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Goes through unsigned char because a negative char would sign-extend and overwrite the
    // group's higher bits.
    auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at])); };
    for (; i + 3 <= data.size(); i += 3) {
        const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6) text.push_back(kBase64Alphabet[(group >> shift) & 0x3F]);
    }
    const std::size_t rest = data.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero bits: "Ma" makes the group 0x4D6100 and the text "TWE=".
        const std::uint32_t group = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
        text.push_back(kBase64Alphabet[(group >> 18) & 0x3F]);
        text.push_back(kBase64Alphabet[(group >> 12) & 0x3F]);
        text.push_back(rest == 2 ? kBase64Alphabet[(group >> 6) & 0x3F] : kBase64Pad);
        text.push_back(kBase64Pad);
    }
    return text;
}

bool Base64Decode(std::string_view text, std::string& data) {
    // Cleared before the text is read, so the text must not be a view into data. After a false
    // result data may still hold the groups decoded earlier.
    data.clear();
    if (text.size() % 4 != 0) return false;
    std::size_t pads = 0;
    while (pads < 2 && pads < text.size() && text[text.size() - 1 - pads] == kBase64Pad) ++pads;
    data.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Only the counted pads at the very end are skipped. A "=" anywhere else reaches
            // Base64Value, gets -1 and fails the text, as in "TQ==TQ==".
            const bool padded = last && k >= 4 - pads;
            const int value = padded ? 0 : Base64Value(text[i + k]);
            if (value < 0) return false;
            group = group << 6 | static_cast<std::uint32_t>(value);
        }
        const std::size_t bytes = last ? 3 - pads : 3;
        for (std::size_t k = 0; k < bytes; ++k) data.push_back(static_cast<char>(group >> (16 - 8 * k)));
    }
    return true;
}

bool Base64DecodeLines(std::string_view text, std::string& data) {
    std::string symbols;
    symbols.reserve(text.size());
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') symbols.push_back(c);
    }
    return Base64Decode(symbols, data);
}

}  // namespace kavro
