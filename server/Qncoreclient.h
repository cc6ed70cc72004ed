#pragma once
// What the request handler needs of the core-library client; TQnCom is the
// one implementation the program runs with.

#include <string>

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
};
