#include "platform/event.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace platform {

namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the futex word must be a plain 32-bit word");

std::uint32_t* Word(std::atomic<std::uint32_t>& word) { return reinterpret_cast<std::uint32_t*>(&word); }

// Sleeps while the word is 0, at most the relative timeout when one is given.
void SleepWhileClear(std::atomic<std::uint32_t>& word, const timespec* timeout) {
    ::syscall(SYS_futex, Word(word), FUTEX_WAIT_PRIVATE, 0u, timeout, nullptr, 0);
}

void WakeAll(std::atomic<std::uint32_t>& word) {
    ::syscall(SYS_futex, Word(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace

// Set stores the word before it reads the count, a waiter counts itself
// before it reads the word (both sequentially consistent): either the setter
// sees the waiter and wakes it, or the waiter sees the word set. The kernel
// sleeps a waiter only while the word is still 0.
void Event::Set() {
    set_.store(1, std::memory_order_seq_cst);
    if (waiters_.load(std::memory_order_seq_cst) != 0) WakeAll(set_);
}

void Event::Reset() { set_.store(0, std::memory_order_seq_cst); }

bool Event::IsSet() const { return set_.load(std::memory_order_acquire) != 0; }

void Event::Wait() {
    if (set_.load(std::memory_order_acquire) != 0) return;
    waiters_.fetch_add(1, std::memory_order_seq_cst);
    while (set_.load(std::memory_order_seq_cst) == 0) SleepWhileClear(set_, nullptr);
    waiters_.fetch_sub(1, std::memory_order_relaxed);
}

bool Event::WaitFor(std::chrono::milliseconds timeout) {
    if (set_.load(std::memory_order_acquire) != 0) return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    waiters_.fetch_add(1, std::memory_order_seq_cst);
    bool set = false;
    for (;;) {
        set = set_.load(std::memory_order_seq_cst) != 0;
        if (set) break;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) break;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec relative{static_cast<std::time_t>(seconds.count()),
                                static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
        SleepWhileClear(set_, &relative);
    }
    waiters_.fetch_sub(1, std::memory_order_relaxed);
    return set;
}

}  // namespace platform
