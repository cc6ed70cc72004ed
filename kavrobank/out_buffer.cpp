#include "kavrobank/out_buffer.h"

#include <cstdlib>
#include <cstring>

namespace kavro {

char* CopyOut(std::string_view bytes) {
    auto* buffer = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (buffer == nullptr) return nullptr;
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
    return buffer;
}

void ReleaseOut(void* buffer) { std::free(buffer); }

}  // namespace kavro
