#pragma once
// The bank session of the whole process: the token of the last login, sent
// with every request until a logout or an expiry ends it.

#include <cstdint>
#include <string>

namespace safecom {

class BankSession {
public:
    static std::string Token();
    static void Start(const std::string& token);
    // Ends the session only when it is still the one a request was sent with,
    // so a late answer to an old session never ends a newer login's.
    static void EndIf(const std::string& sentToken);

    // The bank's clock: a reply's Date header sets the offset to the local
    // clock, and a request's time is the local clock plus that offset.
    static void NoteBankDate(std::int64_t bankDate);
    static std::int64_t BankNow();
};

}  // namespace safecom
