#pragma once
// The re-entrant lock behind every critical section of the system: a thread
// that holds it may take it again and must release it as often.

#include <mutex>

namespace platform {

class ReentrantLock {
public:
    ReentrantLock() = default;
    ReentrantLock(const ReentrantLock&) = delete;
    ReentrantLock& operator=(const ReentrantLock&) = delete;

    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }

    // BasicLockable, for std::lock_guard and std::unique_lock.
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

}  // namespace platform
