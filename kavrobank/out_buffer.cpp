/*
 * Allocates and frees the zero-terminated buffers given to callers.
 */
#include "kavrobank/out_buffer.h"

#include <cstdlib>
#include <cstring>

namespace kavro {

char* NewOut(std::size_t size) {
    auto* buffer = static_cast<char*>(std::malloc(size + 1));
    if (buffer != nullptr) buffer[size] = '\0';
    return buffer;
}

char* CopyOut(std::string_view bytes) {
    char* buffer = NewOut(bytes.size());
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (buffer != nullptr && !bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    return buffer;
}

void ReleaseOut(void* buffer) { std::free(buffer); }

}  // namespace kavro
