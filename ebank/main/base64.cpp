#include "ebank/main/base64.h"

#include <cstdint>
#include <vector>

namespace ebank {

namespace {
constexpr int kOutside = 65;
}

int Base64CharValue(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return kOutside;
}

int Base64DecodeBuffer(const char* input, int count, unsigned char* output, int capacity) {
    if (input == nullptr || count <= 0) {
        return 0;
    }
    std::uint32_t accumulator = 0;
    int characters = 0;
    int written = 0;
    int pos = 0;
    while (pos < count && written < capacity - 2) {
        const auto c = static_cast<unsigned char>(input[pos]);
        if (c == '=') {
            break;
        }
        const int value = Base64CharValue(c);
        if (value != kOutside) {
            ++characters;
            accumulator |= static_cast<std::uint32_t>(value);
            if (characters % 4 == 0) {
                output[written++] = static_cast<unsigned char>(accumulator >> 16);
                output[written++] = static_cast<unsigned char>(accumulator >> 8);
                output[written++] = static_cast<unsigned char>(accumulator);
                accumulator = 0;
            } else {
                accumulator <<= 6;
            }
        }
        ++pos;
    }
    switch (characters % 4) {
    case 0:
        return written;
    case 1:
        return 0;
    case 3:
        output[written] = static_cast<unsigned char>(accumulator >> 16);
        output[written + 1] = static_cast<unsigned char>(accumulator >> 8);
        return written + 2;
    default:
        // Two characters make one byte only when "==" completes the group.
        if (pos + 1 < count && input[pos + 1] == '=') {
            output[written] = static_cast<unsigned char>(accumulator >> 10);
            return written + 1;
        }
        return 0;
    }
}

std::string Base64Decode(const std::string& text) {
    std::vector<unsigned char> buffer(text.size(), 0);
    const int size = static_cast<int>(text.size());
    const int written = Base64DecodeBuffer(text.data(), size, buffer.data(), size);
    return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(written));
}

}  // namespace ebank
