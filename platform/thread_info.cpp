/*
 * Reads the caller's kernel thread id, and the monotonic clock as milliseconds.
 */
#include "platform/thread_info.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

namespace platform {

std::uint32_t CurrentThreadId() {
    // The system call runs once per thread; later calls return the stored id.
    thread_local const std::uint32_t id = static_cast<std::uint32_t>(syscall(SYS_gettid));
    return id;
}

std::uint32_t TickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                             static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

}  // namespace platform
