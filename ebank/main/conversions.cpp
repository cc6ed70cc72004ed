/*
 * Converts between byte buffers and strings, and from decimal text to a 32-bit number clamped to
 * its range.
 */
#include "ebank/main/conversions.h"

#include <cstdlib>
#include <limits>

#include "ebank/string_buffer.h"

namespace ebank {

std::string BytesToString(const unsigned char* bytes, int count) {
    if (bytes == nullptr || count < 1) {
        return std::string();
    }
    StringBuffer buffer(count, 10240);
    for (int i = 0; i < count; ++i) {
        buffer.Append(static_cast<char>(bytes[i]));
    }
    return buffer.ToString();
}

void StringToBytes(std::string text, unsigned char* output) {
    // The length drives the copy, so zero bytes inside the text are copied too.
    for (std::size_t i = 0; i < text.size(); ++i) {
        output[i] = static_cast<unsigned char>(text[i]);
    }
}

std::int32_t StringToLong(const std::string& text) {
    // Parsing in a wider type lets the range checks see the excess: "3000000000" is read in full,
    // then cut to 2147483647. Text too long even for that type is already held at its end by
    // strtoll.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace ebank
