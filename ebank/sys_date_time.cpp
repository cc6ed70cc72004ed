/*
 * Pairs a time with the platform tick count read as it is stored; construction uses the current
 * clock.
 */
#include "ebank/sys_date_time.h"

#include <ctime>

#include "platform/thread_info.h"

namespace ebank {

TSysDateTime::TSysDateTime() {
    const std::time_t now = std::time(nullptr);
    tzset();
    SetTime(static_cast<std::int64_t>(now));
}

void TSysDateTime::SetTime(std::int64_t time) {
    time_ = time;
    tick_ = platform::TickCount();
}

}  // namespace ebank
