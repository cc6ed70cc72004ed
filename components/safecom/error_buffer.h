#pragma once
// The caller's 256-byte error buffer of the component call convention.

#include <cstddef>
#include <string>

namespace safecom {

inline constexpr std::size_t kErrorBufferSize = 256;

// Writes at most 255 bytes and the terminating zero, cutting between whole
// UTF-8 characters. A null buffer is left alone.
void WriteErrorText(char* buffer, const std::string& text);

}  // namespace safecom
