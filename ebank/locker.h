#pragma once
// The lock that guards every shared object: re-entrant, so a thread that
// holds it may take it again and must then release it as often.

#include "platform/reentrant_lock.h"

namespace ebank {

class TLocker {
public:
    TLocker() = default;
    TLocker(const TLocker&) = delete;
    TLocker& operator=(const TLocker&) = delete;

    void Lock() { lock_.Lock(); }
    void Unlock() { lock_.Unlock(); }

    // For std::lock_guard and std::unique_lock.
    void lock() { lock_.Lock(); }
    void unlock() { lock_.Unlock(); }

private:
    platform::ReentrantLock lock_;
};

}  // namespace ebank
