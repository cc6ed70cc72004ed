/*
 * Guards one flag with a mutex and wakes its waiters through a condition variable; waiting leaves
 * the flag set.
 */
#include "platform/event.h"

namespace platform {

void Event::Set() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        set_ = true;
    }
    changed_.notify_all();
}

void Event::Reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    set_ = false;
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return set_;
}

void Event::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The flag is tested before sleeping too, so an earlier Set is not missed.
    changed_.wait(lock, [this] { return set_; });
}

bool Event::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return set_; });
}

}  // namespace platform
