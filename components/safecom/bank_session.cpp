/*
 * Keeps one session token under a mutex and one clock offset in an atomic, both shared by all
 * threads. An empty token means that no session is open.
 */
#include "components/safecom/bank_session.h"

#include <atomic>
#include <ctime>
#include <mutex>

namespace safecom {

namespace {

std::mutex gMutex;
std::string gToken;
std::atomic<std::int64_t> gBankOffset{0};

std::int64_t LocalNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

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

// A bank date of 1000 noted at local time 940 stores 60, so BankNow answers 1010 at local time
// 950.
void BankSession::NoteBankDate(std::int64_t bankDate) { gBankOffset.store(bankDate - LocalNow()); }

std::int64_t BankSession::BankNow() { return LocalNow() + gBankOffset.load(); }

}  // namespace safecom
