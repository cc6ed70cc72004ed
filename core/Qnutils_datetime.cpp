/*
 * Converts between calendar dates and day-count doubles, and supplies the replaceable clock that
 * stamps the frequency limits. Encoding counts days with integer arithmetic and adds the time of
 * day as a fraction. Formatting and SecondsBetween first round back to whole milliseconds, because
 * a fraction of a day is rarely exact in binary. The installed clock is the only shared state and
 * is atomic.
 */
#include "core/Qnutils.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace {

// Days from 1899-12-30 to 1970-01-01.
constexpr std::int64_t kUnixEpochDay = 25569;
constexpr std::int64_t kMillisecondsPerDay = 86400000;

// Never null: it starts as LocalDateTime and SetDateTimeClock replaces null with it, so
// CurrentDateTime can call it unchecked.
std::atomic<TClockFunction> gClock{&LocalDateTime};

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, which puts the leap day last. 1970-01-01 thus belongs to year
    // 1969: era 4, year of era 369, day of year 306, and the final sum is 584388 + 135080 - 719468
    // = 0.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted first to get the floor.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month 0 is March and 10 is January: day of year 306 gives 1532 / 153 = 10, hence January,
    // day 1, and the year is raised by one below.
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    const std::int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kUnixEpochDay;
    const std::int64_t ms = ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
    return static_cast<double>(days) + static_cast<double>(ms) / static_cast<double>(kMillisecondsPerDay);
}

TDateTime LocalDateTime() {
    const auto now = std::chrono::system_clock::now();
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(sinceEpoch / 1000);
    std::tm local{};
    // The reentrant form is needed because several threads may ask for the time at once.
    localtime_r(&seconds, &local);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec, static_cast<int>(sinceEpoch % 1000));
}

TDateTime CurrentDateTime() { return gClock.load()(); }

TClockFunction SetDateTimeClock(TClockFunction clock) { return gClock.exchange(clock ? clock : &LocalDateTime); }

std::int32_t SecondsBetween(TDateTime from, TDateTime to) {
    const double ms = std::round((to - from) * static_cast<double>(kMillisecondsPerDay));
    constexpr double kLimit = 1000.0 * std::numeric_limits<std::int32_t>::max();
    if (std::isnan(ms)) return 0;
    // Limits are applied before the cast, since converting a double outside the integer's range is
    // undefined.
    if (ms >= kLimit) return std::numeric_limits<std::int32_t>::max();
    if (ms <= -kLimit) return std::numeric_limits<std::int32_t>::min();
    // Integer division truncates: 1500 ms gives 1 and -1500 ms gives -1.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(ms) / 1000);
}

std::string DateTimeToString(TDateTime value) {
    if (!std::isfinite(value) || std::fabs(value) > 1.0e7) return "";
    const std::int64_t total = std::llround(value * static_cast<double>(kMillisecondsPerDay));
    std::int64_t days = total / kMillisecondsPerDay;
    std::int64_t ms = total % kMillisecondsPerDay;
    // The time of day must not be negative. For -0.25 the remainder of -6 hours becomes 18:00 on
    // the day before, 1899-12-29.
    if (ms < 0) {
        ms += kMillisecondsPerDay;
        --days;
    }
    int year = 0, month = 0, day = 0;
    CivilFromDays(days - kUnixEpochDay, year, month, day);
    const int seconds = static_cast<int>(ms / 1000);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return text;
}
