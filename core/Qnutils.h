#pragma once
// Small helpers of the core library shared by its start-up, the login and
// logout sequence and the transaction checks.

#include <cstdint>
#include <map>
#include <string>

#include "ebank/ebstream.h"
#include "ebank/ini.h"
#include "ebank/list.h"
#include "ebank/locker.h"

// The folder of the core library file, ending with "/".
std::string GetModulePath();

// Adds "action" = "QNLOGOUT" and "userName" to the request, replacing fields
// of those names.
void FillLogoutRequest(ebank::EBStream& request, const std::string& userName);

// Appends one row "macAddress" per host adapter, in adapter order. An adapter
// table that cannot be read adds nothing. Always true.
bool AddMacAddressList(ebank::List& list);

class SafeComIntf;

// The core's secure channel; TException "ET16024" when the start-up left none.
SafeComIntf& BoundChannel();

// Releases the calling thread's secure-channel context (after a logout).
// Throws "ET16024" when the channel was never bound.
void UnInitThreadCom();

// Whether the value fits the bank host's length limit. The value is counted
// on its GBK form: a byte up to 0x80 counts 1, a double-byte character 2, and
// each run of double-byte characters 2 more for its shift-out and shift-in
// bytes. The maximum reads as a decimal integer like atol (0 when it is not
// a number). An empty value always fits.
bool CheckHostLength(const std::string& value, const std::string& maximum);

// A decimal number as atol reads it: leading white space, an optional sign,
// digits up to the first other character; 0 without digits. Clamped to 32 bits.
std::int32_t ReadDecimal(const std::string& text);

// The call-frequency pool, the login lock and the clock of the limits
// (Qnutils_frqpool.cpp, Qnutils_datetime.cpp).

// A local date and time: days since 1899-12-30, the time of day as the fraction.
using TDateTime = double;

// The call-frequency state of one transaction class.
struct FRQ_INFORMATION {
    std::int32_t count = 0;     // calls counted in the current cycle
    std::int32_t cycle = 0;     // seconds
    std::int32_t max = 0;       // calls allowed before the spacing rule applies
    std::int32_t interval = 0;  // seconds; zero or less switches the limit off
    TDateTime beginTime = 0;    // start of the current cycle
    TDateTime lastTime = 0;     // last counted call
};

// Class name to state; looking up an absent name adds a zeroed entry.
using TFrqPool = std::map<std::string, FRQ_INFORMATION>;

extern TFrqPool gFrqPool;
// Held by the login and logout around the login-busy flag.
extern ebank::TLocker gLoginLocker;

// Restarts the cycles of "PAYMENT", "QUERY" and "ASTRICT" from the "TRANSFRQ"
// document; absent or unreadable values become 0. Always true.
bool LoadFrqPool(const ebank::Ini& frq);

// The clock of the pool and of the frequency limits.
using TClockFunction = TDateTime (*)();
TDateTime LocalDateTime();
// The current date and time as the installed clock gives it (LocalDateTime by default).
TDateTime CurrentDateTime();
// Installs another clock (tests); null puts LocalDateTime back. Returns the previous one.
TClockFunction SetDateTimeClock(TClockFunction clock);

// Whole seconds from one date-time to another, truncated toward zero; negative
// when the second is earlier. The difference is first rounded to milliseconds,
// the clock's resolution, so that whole seconds stay whole.
std::int32_t SecondsBetween(TDateTime from, TDateTime to);
// "yyyy-mm-dd hh:nn:ss".
std::string DateTimeToString(TDateTime value);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond);
