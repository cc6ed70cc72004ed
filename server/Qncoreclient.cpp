#include "server/Qncoreclient.h"

#include "ebank/exception.h"

namespace {

// A status the bank gave, as opposed to a code of this program and its
// components ("ET" the libraries and the channel, "ED1" the listener and the
// core, "CF" the components' loading).
bool IsBankStatus(const std::string& code) {
    for (const char* own : {"ET", "ED1", "CF"}) {
        if (code.rfind(own, 0) == 0) return false;
    }
    return !code.empty();
}

}  // namespace

void QnCoreClient::ReLoginOrEndSession() {
    try {
        ReLogin();
    } catch (const ebank::TException& failure) {
        const std::string message = failure.Message("\r\n", false);
        if (IsBankStatus(ebank::CodeOf(message))) EndSession(message);
        throw;
    }
}
