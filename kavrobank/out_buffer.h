#pragma once
// Buffers handed out to callers. They come from this library's heap and go
// back through FreeMemory only.

#include <cstddef>
#include <string_view>

namespace kavro {

// A new buffer with the bytes and a zero byte behind them; null when memory
// is short.
char* CopyOut(std::string_view bytes);

// A new buffer of `size` bytes for the caller to fill, with a zero byte behind
// them; null when memory is short.
char* NewOut(std::size_t size);

void ReleaseOut(void* buffer);

}  // namespace kavro
