/*
 * Copies a text into the caller's buffer, shortened to fit: when a three-byte character starts at
 * offset 254, the cut moves from 255 back to 254.
 */
#include "components/safecom/error_buffer.h"

#include <cstring>

namespace safecom {

void WriteErrorText(char* buffer, const std::string& text) {
    if (buffer == nullptr) return;
    std::size_t length = text.size() < kErrorBufferSize - 1 ? text.size() : kErrorBufferSize - 1;
    // Never end inside a multi-byte character.
    if (length < text.size()) {
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

}  // namespace safecom
