#pragma once
// A time value paired with the tick count at which it was taken.

#include <cstdint>

namespace ebank {

class TSysDateTime {
public:
    // The current time.
    TSysDateTime();

    // Stores the time (seconds since 1970-01-01 00:00 UTC) and the current tick count.
    void SetTime(std::int64_t time);

    std::int64_t GetTime() const { return time_; }
    std::uint64_t GetTick() const { return tick_; }

private:
    std::int64_t time_ = 0;
    std::uint64_t tick_ = 0;
};

}  // namespace ebank
