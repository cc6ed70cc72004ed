#pragma once
// What changes while banksim runs: users' passwords, failure counts and
// locks, sessions, relogin tokens, key exchanges, used download codes and
// renewed certificates. Starts from the data folder's content; nothing is
// written back. Every member is safe to call from several threads.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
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

class BankState {
public:
    BankState(const BankData& data);

    // Users.
    std::optional<UserRecord> FindUser(const std::string& userName) const;
    // Checks the password of an unlocked user, counts a failure and locks
    // after the configured number; a success resets the count.
    PasswordOutcome CheckPassword(const std::string& userName, const std::string& password);
    void SetPassword(const std::string& userName, const std::string& passwordHash);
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

    // Download codes: one issue each.
    DownloadCodeLookup FindDownloadCode(const std::string& orgNo, const std::string& downCode, std::string& dn);
    // Marks the code used; false when another request used it first.
    bool UseDownloadCode(const std::string& orgNo, const std::string& downCode);

    // Certificates, as renewed by issues.
    std::vector<CertificateRecord> Certificates() const;
    void RenewCertificates(const std::string& dn, const std::string& certNo, const std::string& beginDate,
                           const std::string& endDate);

    // A running number for reply fields that ask for one.
    std::string NextSerial();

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
};

}  // namespace banksim
