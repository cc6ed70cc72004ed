/*
 * Keeps one token string for the whole process behind a mutex; empty text stands for no session,
 * and Token hands out a copy.
 */
#include "components/safecom/bank_session.h"

#include <mutex>

namespace safecom {

namespace {

std::mutex gMutex;
std::string gToken;

}  // namespace

std::string BankSession::Token() {
    std::lock_guard lock(gMutex);
    return gToken;
}

void BankSession::Start(const std::string& token) {
    std::lock_guard lock(gMutex);
    gToken = token;
}

void BankSession::EndIf(const std::string& sentToken) {
    std::lock_guard lock(gMutex);
    if (gToken == sentToken) gToken.clear();
}

}  // namespace safecom
