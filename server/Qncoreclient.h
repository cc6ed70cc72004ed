#pragma once
// What the request handler needs of the core-library client; TQnCom is the
// one implementation the program runs with.

#include <string>

// The bank's status for a session it no longer holds: a new login is needed.
inline constexpr char kReloginNeeded[] = "FRNF009";

class QnCoreClient {
public:
    virtual ~QnCoreClient() = default;

    virtual bool IsLoggedIn() const = 0;
    // The core's reply to the request, in the request's own encoding; throws
    // TException.
    virtual std::string Transact(const std::string& request) = 0;
    // Signs the stored operator on again; throws TException.
    virtual void ReLogin() = 0;
    // True when the core signed the operator off.
    virtual bool Logout() = 0;
    // The bank no longer holds the operator's session (a refused relogin, a
    // forced sign-off, a logout the company's software sent): later calls get
    // "ED10002" without reaching the bank. `reason` is the failure that
    // showed it, "" for a logout.
    virtual void EndSession(const std::string& reason) = 0;

    // A relogin after the bank asked for one. Only the bank's own refusal
    // ends the session; a relogin lost on the way (or never sent) leaves it
    // to the next relogin. The failure passes on either way.
    void ReLoginOrEndSession();
};
