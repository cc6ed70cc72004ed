#pragma once
// A manual-reset event: once set, every waiter passes until it is reset.
// A futex word with a count of waiters: setting an event nobody waits for
// costs no system call, and no lock is shared between setter and waiter.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

class Event {
public:
    explicit Event(bool initiallySet = false) : set_(initiallySet ? 1u : 0u) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // What was written before Set is seen by a waiter that passes after it.
    void Set();
    void Reset();
    bool IsSet() const;

    // Waits until the event is set.
    void Wait();
    // Waits at most the given time; true when the event was set.
    bool WaitFor(std::chrono::milliseconds timeout);

private:
    std::atomic<std::uint32_t> set_;  // the futex word: 1 set, 0 not
    std::atomic<std::uint32_t> waiters_{0};
};

}  // namespace platform
