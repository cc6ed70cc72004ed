#pragma once
// What changes while banksim runs: users' passwords, failure counts and
// locks, sessions, relogin tokens, key exchanges, used download codes,
// renewed certificates, the running number and the executed payments. Starts
// from the data folder's content and what earlier runs kept; passwords,
// download codes, certificates, the running number and payments are written
// to the state file at each change. Every member is safe to call from several
// threads.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "banksim/bank_data.h"
#include "components/password_envelope/crypto_primitives.h"

namespace banksim {

using Clock = std::chrono::steady_clock;

struct Session {
    std::string userName;
    std::string cstNo;
    std::string reloginToken;
};

enum class SessionLookup { Valid, Missing, Expired };

enum class PasswordOutcome { Accepted, Wrong, WrongNowLocked, Locked };

enum class DownloadCodeLookup { Available, Unknown, Used };

enum class PaymentOutcome {
    Executed,     // paid now; the reply is the new one
    Repeated,     // same clientRef and fields: the first reply, nothing paid
    OtherFields,  // the clientRef was executed with other fields
    BatchRepeated,
    NotKept,      // the state could not be written: nothing is answered as paid
    Refused,      // the execution itself refused (its reply says why)
};

struct PaymentResult {
    PaymentOutcome outcome = PaymentOutcome::Refused;
    ebank::EBStream reply;
};

class BankState {
public:
    BankState(const BankData& data);

    // Users.
    std::optional<UserRecord> FindUser(const std::string& userName) const;
    // Checks the password of an unlocked user, counts a failure and locks
    // after the configured number; a success resets the count.
    PasswordOutcome CheckPassword(const std::string& userName, const std::string& password);
    // False when the change could not be kept.
    bool SetPassword(const std::string& userName, const std::string& passwordHash);
    void Unlock(const std::string& userName);

    // Sessions: a sliding lifetime, each use starts it again.
    std::string StartSession(const Session& session);
    SessionLookup FindSession(const std::string& token, Session& session);
    void EndSession(const std::string& token);
    void ExpireAllSessions();
    // Makes every session expire as soon as its login reply is out.
    void SetSessionsExpireAtOnce(bool atOnce);

    // Relogin tokens: valid for one user, reusable until they expire, the
    // user's password changes or the session that carries them logs out.
    std::string IssueReloginToken(const std::string& userName);
    bool CheckReloginToken(const std::string& token, const std::string& userName);
    void RevokeReloginToken(const std::string& token);

    // Password-control key exchanges.
    void RememberKeyExchange(const envelope::Bytes& clientRandom, const envelope::Bytes& serverRandom);
    std::optional<envelope::Bytes> ServerRandomFor(const envelope::Bytes& clientRandom);
    // Uses the exchange up: true for the first caller only, while it has
    // not expired and still holds that server random.
    bool UseKeyExchange(const envelope::Bytes& clientRandom, const envelope::Bytes& serverRandom);

    // Download codes: one issue each.
    DownloadCodeLookup FindDownloadCode(const std::string& orgNo, const std::string& downCode, std::string& dn);
    // Marks the code used; false when another request used it first or the
    // use could not be kept.
    bool UseDownloadCode(const std::string& orgNo, const std::string& downCode);

    // Certificates, as renewed by issues.
    std::vector<CertificateRecord> Certificates() const;
    bool RenewCertificates(const std::string& dn, const std::string& certNo, const std::string& beginDate,
                           const std::string& endDate);

    // A running number for reply fields that ask for one; "" when it cannot be kept.
    std::string NextSerial();

    // A payment: at most one execution per clientRef ("" for none) and per
    // batchNo ("" for none). `execute` builds the reply; a reply with a status
    // other than AAAAAAA is a refusal and nothing is kept.
    PaymentResult Pay(const std::string& action, const std::string& clientRef, const std::string& fingerprint,
                      const std::string& batchNo, const std::function<ebank::EBStream()>& execute);
    std::optional<ExecutedPayment> FindPayment(const std::string& clientRef) const;

private:
    struct SessionEntry {
        Session session;
        Clock::time_point expiry;
    };
    struct TokenEntry {
        std::string userName;
        Clock::time_point expiry;
    };
    struct ExchangeEntry {
        envelope::Bytes serverRandom;
        Clock::time_point expiry;
    };

    template <typename Map>
    static void DropExpired(Map& entries, Clock::time_point now);
    // Writes what is kept; false when that failed. Never called with mutex_ held.
    bool Save();

    const BankSettings settings_;
    mutable std::mutex mutex_;
    std::map<std::string, UserRecord> users_;
    std::map<std::string, int> failures_;
    std::map<std::string, SessionEntry> sessions_;
    std::map<std::string, TokenEntry> reloginTokens_;
    std::map<envelope::Bytes, ExchangeEntry> exchanges_;
    std::vector<DownloadCodeRecord> downloadCodes_;
    std::vector<CertificateRecord> certificates_;
    bool sessionsExpireAtOnce_ = false;
    unsigned long long serial_ = 0;
    std::map<std::string, RenewedCertificate> renewed_;  // by DN
    std::set<std::string> changedPasswords_;
    std::map<std::string, ExecutedPayment> payments_;
    std::set<std::string> batches_;
    const std::string stateFile_;
    std::mutex saveMutex_;     // one writer at a time, each with the newest content
    std::mutex paymentMutex_;  // one payment decision at a time; taken before mutex_
};

}  // namespace banksim
