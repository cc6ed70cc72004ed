#pragma once
// Thread identity and the millisecond tick count.

#include <cstdint>

namespace platform {

// The kernel thread id of the calling thread (gettid).
std::uint32_t CurrentThreadId();

// Milliseconds since an arbitrary start, wrapping at 32 bits like GetTickCount.
std::uint32_t TickCount();

}  // namespace platform
