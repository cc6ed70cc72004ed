/*
 * Implements the length rules and the decoder that never refuses a text. DecodeLenient takes its
 * result size from DecodedLength, so the two must change together.
 */
#include "kavrobank/base64_lenient.h"

#include "kavrobank/base64_alphabet.h"

#include <algorithm>

namespace kavro {

// The bytes 41 00 42 00 00 give 3: the zero between the others stays.
std::size_t EncodedDataLength(const char* data, int dataLen) {
    std::size_t length = dataLen > 0 ? static_cast<std::size_t>(dataLen) : 0;
    while (length > 0 && data[length - 1] == '\0') --length;
    return length;
}

std::int64_t DecodedLength(std::string_view text) {
    const std::int64_t groups = static_cast<std::int64_t>(text.size() / 4);
    if (text.find("==") != std::string_view::npos) return 3 * groups - 2;
    if (text.find(kBase64Pad) != std::string_view::npos) return 3 * groups - 1;
    return 3 * groups;
}

std::string DecodeLenient(std::string_view text) {
    // A text of "==" has no complete group and gives -2, which becomes 0 here.
    const std::size_t length = static_cast<std::size_t>(std::max<std::int64_t>(0, DecodedLength(text)));
    std::string data;
    // Each group adds three bytes at once, so the last can overshoot the length by up to two,
    // which the resize below cuts off.
    data.reserve(length + 2);
    for (std::size_t i = 0; i + 4 <= text.size() && data.size() < length; i += 4) {
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k)
            group = group << 6 | static_cast<std::uint32_t>(std::max(0, Base64Value(text[i + k])));
        for (int shift = 16; shift >= 0; shift -= 8) data.push_back(static_cast<char>(group >> shift));
    }
    data.resize(length);
    return data;
}

}  // namespace kavro
