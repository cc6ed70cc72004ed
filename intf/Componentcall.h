#pragma once
// The binding side of the component call convention: entry points bound by
// ordinal, data handed back in the component's own buffers and released
// through its own free entry point, 256-byte error buffers.

#include <cstdint>
#include <cstring>
#include <string>

#include "ebank/exception.h"
#include "platform/module_loader.h"

namespace componentcall {

inline constexpr std::size_t kErrorBufferSize = 256;

// The entry point under the ordinal, as the given pointer type; null when absent.
template <typename Proc>
Proc BindOrdinal(platform::ModuleHandle module, unsigned ordinal) {
    return reinterpret_cast<Proc>(platform::ProcByOrdinal(module, ordinal));
}

// Binds the pointers to the ordinals 1, 2, 3 ... in turn; false when any is
// missing (the others stay bound).
template <typename... Procs>
bool BindInOrder(platform::ModuleHandle module, Procs&... procs) {
    unsigned ordinal = 0;
    bool all = true;
    ((procs = BindOrdinal<Procs>(module, ++ordinal), all = all && procs != nullptr), ...);
    return all;
}

// The text a component wrote into an error buffer (at most 255 bytes).
inline std::string ErrorText(const char* errorBuffer) {
    return std::string(errorBuffer, strnlen(errorBuffer, kErrorBufferSize - 1));
}

// Runs a data call with cleared out-parameters and a cleared error buffer:
// call(&buffer, &length, errorBuffer) -> bool. On success the result is
// exactly `length` bytes of the buffer; on failure a TIOException whose code
// is the whole error text. The buffer goes back to freeBuffer either way,
// null included.
template <typename FreeProc, typename Call>
std::string FetchText(FreeProc freeBuffer, Call&& call) {
    char* buffer = nullptr;
    std::uint32_t length = 0;
    char errorBuffer[kErrorBufferSize] = {};
    if (!call(&buffer, &length, errorBuffer)) {
        freeBuffer(buffer);
        throw ebank::TIOException(ErrorText(errorBuffer), "");
    }
    std::string text;
    try {
        if (buffer != nullptr) text.assign(buffer, length);
    } catch (...) {
        freeBuffer(buffer);
        throw;
    }
    freeBuffer(buffer);
    return text;
}

}  // namespace componentcall
