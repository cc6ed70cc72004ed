#pragma once
// The bank session of the whole process: the token of the last login, sent
// with every request until a logout or an expiry ends it.

#include <string>

namespace safecom {

class BankSession {
public:
    static std::string Token();
    static void Start(const std::string& token);
    // Ends the session only when it is still the one a request was sent with,
    // so a late answer to an old session never ends a newer login's.
    static void EndIf(const std::string& sentToken);
};

}  // namespace safecom
