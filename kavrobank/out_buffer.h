#pragma once
// Buffers handed out to callers. They come from this library's heap and go
// back through FreeMemory only.

#include <string_view>

namespace kavro {

// A new buffer with the bytes and a zero byte behind them; null when memory
// is short.
char* CopyOut(std::string_view bytes);

void ReleaseOut(void* buffer);

}  // namespace kavro
