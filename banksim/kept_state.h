#pragma once
// What banksim keeps across restarts, in one file (default <data>/state.xml,
// a message written with the platform's safe whole-file write): the running
// number, renewed certificates by subject, used download codes, changed
// passwords, executed payments by "clientRef" with their first reply, and the
// batch numbers paid.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace banksim {

struct RenewedCertificate {
    std::string certNo;
    std::string beginDate;
    std::string endDate;
};

struct StoredPassword {
    std::string passwordHash;
    bool changePassword = false;
};

struct ExecutedPayment {
    std::string action;
    std::string fingerprint;  // of the request without its clientRef
    std::string reply;        // the first reply, as message text
};

struct KeptState {
    unsigned long long serial = 0;
    std::map<std::string, RenewedCertificate> certificates;  // by DN
    std::set<std::pair<std::string, std::string>> usedCodes;  // (ORGNO, DOWNCODE)
    std::map<std::string, StoredPassword> passwords;          // by user name
    std::map<std::string, ExecutedPayment> payments;          // by clientRef
    std::set<std::string> batches;                            // batchNo of QNBATPAY
};

// A state file larger than this is refused at start.
inline constexpr std::size_t kMaxStateFileBytes = 64u * 1024 * 1024;

// An absent file is an empty state. False, with a reason naming the file,
// for a file that is too large, unreadable or not of this shape.
bool ReadKeptState(const std::string& path, KeptState& state, std::string& error);
std::string KeptStateText(const KeptState& state);

}  // namespace banksim
