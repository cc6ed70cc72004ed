#include "banksim/bank_state.h"

#include "banksim/password_hash.h"
#include "banksim/status_codes.h"
#include "platform/whole_file_write.h"

namespace banksim {

namespace {

// Hex doubles this, so a token is 64 characters long.
constexpr std::size_t kTokenBytes = 32;
// Bounds the memory a flood of key exchanges can take.
constexpr std::size_t kMaxKeyExchanges = 100000;

// Used for sessions and relogin tokens alike; they are told apart only by the map that holds them.
std::string NewToken() { return envelope::HexEncode(envelope::RandomBytes(kTokenBytes)); }

}  // namespace

template <typename Map>
void BankState::DropExpired(Map& entries, Clock::time_point now) {
    // The caller must hold the mutex. erase returns the next element, so the iterator advances
    // only when nothing was removed. An entry whose expiry equals now is already expired, as in
    // the lookups.
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second.expiry <= now) it = entries.erase(it);
        else ++it;
    }
}

BankState::BankState(const BankData& data)
    : settings_(data.settings),
      users_(data.users),
      downloadCodes_(data.downloadCodes),
      certificates_(data.certificates),
      serial_(data.kept.serial),
      renewed_(data.kept.certificates),
      payments_(data.kept.payments),
      batches_(data.kept.batches),
      stateFile_(data.stateFile) {
    for (CertificateRecord& certificate : certificates_) {
        auto it = renewed_.find(certificate.dn);
        if (it == renewed_.end()) continue;
        certificate.certNo = it->second.certNo;
        certificate.beginDate = it->second.beginDate;
        certificate.endDate = it->second.endDate;
    }
    for (DownloadCodeRecord& code : downloadCodes_) {
        if (data.kept.usedCodes.count({code.orgNo, code.downCode}) > 0) code.used = true;
    }
    for (const auto& [userName, password] : data.kept.passwords) {
        auto it = users_.find(userName);
        if (it == users_.end()) continue;
        it->second.passwordHash = password.passwordHash;
        it->second.changePassword = password.changePassword;
        changedPasswords_.insert(userName);
    }
}

bool BankState::Save() {
    if (stateFile_.empty()) return true;
    std::lock_guard<std::mutex> writing(saveMutex_);
    KeptState kept;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        kept.serial = serial_;
        kept.certificates = renewed_;
        for (const DownloadCodeRecord& code : downloadCodes_) {
            if (code.used) kept.usedCodes.emplace(code.orgNo, code.downCode);
        }
        for (const std::string& userName : changedPasswords_) {
            const UserRecord& user = users_.at(userName);
            kept.passwords[userName] = StoredPassword{user.passwordHash, user.changePassword};
        }
        kept.payments = payments_;
        kept.batches = batches_;
    }
    return platform::WriteWholeFile(stateFile_, KeptStateText(kept));
}

std::optional<UserRecord> BankState::FindUser(const std::string& userName) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = users_.find(userName);
    if (it == users_.end()) return std::nullopt;
    return it->second;
}

// Checks in two locked steps with the hash between them. Unknown users get Wrong, and a locked
// user gets Locked even with the right password.
PasswordOutcome BankState::CheckPassword(const std::string& userName, const std::string& password) {
    std::string storedHash;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = users_.find(userName);
        if (it == users_.end()) return PasswordOutcome::Wrong;
        if (it->second.locked) return PasswordOutcome::Locked;
        storedHash = it->second.passwordHash;
    }
    // The slow hash runs outside the lock.
    const bool matches = VerifyPassword(password, storedHash);
    // The user may have been locked by another attempt while the hash ran, so the record is looked
    // up and tested again rather than reusing the earlier iterator.
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = users_.find(userName);
    if (it == users_.end()) return PasswordOutcome::Wrong;
    if (it->second.locked) return PasswordOutcome::Locked;
    if (matches) {
        // Only failures in a row count; a success starts the count again.
        failures_.erase(userName);
        return PasswordOutcome::Accepted;
    }
    // With a limit of 3, the first two failures make the count 1 and 2 and return Wrong; the third
    // makes it 3, locks the user and returns WrongNowLocked.
    if (++failures_[userName] < settings_.maxPasswordFailures) return PasswordOutcome::Wrong;
    it->second.locked = true;
    // The lock now stands for the failures, so the user has the full number of attempts again once
    // unlocked.
    failures_.erase(userName);
    return PasswordOutcome::WrongNowLocked;
}

bool BankState::SetPassword(const std::string& userName, const std::string& passwordHash) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = users_.find(userName);
        if (it == users_.end()) return false;
        it->second.passwordHash = passwordHash;
        it->second.changePassword = false;
        changedPasswords_.insert(userName);
        // Tokens stood for the old password.
        for (auto token = reloginTokens_.begin(); token != reloginTokens_.end();) {
            if (token->second.userName == userName) token = reloginTokens_.erase(token);
            else ++token;
        }
    }
    return Save();
}

// Clears the lock and the count together; a leftover count would let fewer failures lock the user
// again.
void BankState::Unlock(const std::string& userName) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = users_.find(userName);
    if (it != users_.end()) it->second.locked = false;
    failures_.erase(userName);
}

std::string BankState::StartSession(const Session& session) {
    const std::string token = NewToken();
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    // Sweeping before the insert keeps abandoned sessions from piling up, and leaves a session
    // that expires at once in the map so FindSession can report it as Expired.
    DropExpired(sessions_, now);
    const Clock::time_point expiry = sessionsExpireAtOnce_ ? now : now + std::chrono::seconds(settings_.sessionSeconds);
    sessions_[token] = SessionEntry{session, expiry};
    return token;
}

// The session argument is written only for Valid. Expired is returned while the old entry is still
// in the map; after the next StartSession has swept it, the same token is Missing.
SessionLookup BankState::FindSession(const std::string& token, Session& session) {
    if (token.empty()) return SessionLookup::Missing;
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(token);
    if (it == sessions_.end()) return SessionLookup::Missing;
    if (it->second.expiry <= now) return SessionLookup::Expired;
    // The time runs from the last use: with 600 seconds, a session used at second 500 lasts until
    // second 1100.
    it->second.expiry = now + std::chrono::seconds(settings_.sessionSeconds);
    session = it->second.session;
    return SessionLookup::Valid;
}

void BankState::EndSession(const std::string& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.erase(token);
}

// Moves the expiry to now instead of clearing the map, so clients see Expired rather than Missing.
void BankState::ExpireAllSessions() {
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : sessions_) entry.second.expiry = now;
}

// Affects sessions started afterwards; those already running keep their expiry.
void BankState::SetSessionsExpireAtOnce(bool atOnce) {
    std::lock_guard<std::mutex> lock(mutex_);
    sessionsExpireAtOnce_ = atOnce;
}

// The expiry is fixed at issue and no later use extends it.
std::string BankState::IssueReloginToken(const std::string& userName) {
    const std::string token = NewToken();
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    DropExpired(reloginTokens_, now);
    reloginTokens_[token] = TokenEntry{userName, now + std::chrono::seconds(settings_.reloginSeconds)};
    return token;
}

// The token must belong to the named user and still be in time. It is not used up, so it works
// again until it expires or is revoked.
bool BankState::CheckReloginToken(const std::string& token, const std::string& userName) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = reloginTokens_.find(token);
    return it != reloginTokens_.end() && it->second.userName == userName && it->second.expiry > Clock::now();
}

void BankState::RevokeReloginToken(const std::string& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    reloginTokens_.erase(token);
}

void BankState::RememberKeyExchange(const envelope::Bytes& clientRandom, const envelope::Bytes& serverRandom) {
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    // The full sweep is left until the limit is reached, so ordinary exchanges do not pay for it.
    if (exchanges_.size() >= kMaxKeyExchanges) DropExpired(exchanges_, now);
    // If all entries are still live, the first in the map's order makes room; that order is not by
    // age, so a recent exchange may be the one to go.
    if (exchanges_.size() >= kMaxKeyExchanges) exchanges_.erase(exchanges_.begin());
    exchanges_[clientRandom] = ExchangeEntry{serverRandom, now + std::chrono::seconds(settings_.keyExchangeSeconds)};
}

// Reading does not remove the pair, so one exchange can serve both texts of a password change.
std::optional<envelope::Bytes> BankState::ServerRandomFor(const envelope::Bytes& clientRandom) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = exchanges_.find(clientRandom);
    if (it == exchanges_.end() || it->second.expiry <= Clock::now()) return std::nullopt;
    return it->second.serverRandom;
}

bool BankState::UseKeyExchange(const envelope::Bytes& clientRandom, const envelope::Bytes& serverRandom) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = exchanges_.find(clientRandom);
    if (it == exchanges_.end()) return false;
    const bool usable = it->second.expiry > Clock::now() && it->second.serverRandom == serverRandom;
    exchanges_.erase(it);
    return usable;
}

// Reports without marking the code; UseDownloadCode does that after the certificate is issued. dn
// is written only for Available.
DownloadCodeLookup BankState::FindDownloadCode(const std::string& orgNo, const std::string& downCode,
                                               std::string& dn) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const DownloadCodeRecord& code : downloadCodes_) {
        if (code.orgNo != orgNo || code.downCode != downCode) continue;
        if (code.used) return DownloadCodeLookup::Used;
        dn = code.dn;
        return DownloadCodeLookup::Available;
    }
    return DownloadCodeLookup::Unknown;
}

bool BankState::UseDownloadCode(const std::string& orgNo, const std::string& downCode) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bool taken = false;
        for (DownloadCodeRecord& code : downloadCodes_) {
            if (code.orgNo != orgNo || code.downCode != downCode) continue;
            if (code.used) return false;
            code.used = true;
            taken = true;
            break;
        }
        if (!taken) return false;
    }
    return Save();
}

// Returns a copy, so callers can loop over it without the lock; renewals made meanwhile do not
// show in it.
std::vector<CertificateRecord> BankState::Certificates() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return certificates_;
}

bool BankState::RenewCertificates(const std::string& dn, const std::string& certNo, const std::string& beginDate,
                                  const std::string& endDate) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (CertificateRecord& certificate : certificates_) {
            if (certificate.dn != dn) continue;
            certificate.certNo = certNo;
            certificate.beginDate = beginDate;
            certificate.endDate = endDate;
        }
        renewed_[dn] = RenewedCertificate{certNo, beginDate, endDate};
    }
    return Save();
}

std::string BankState::NextSerial() {
    std::string serial;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        serial = std::to_string(++serial_);
    }
    // A number handed out but not kept could be handed out again after a restart.
    return Save() ? serial : std::string();
}

PaymentResult BankState::Pay(const std::string& action, const std::string& clientRef, const std::string& fingerprint,
                             const std::string& batchNo, const std::function<ebank::EBStream()>& execute) {
    std::lock_guard<std::mutex> paying(paymentMutex_);
    PaymentResult result;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!clientRef.empty()) {
            auto it = payments_.find(clientRef);
            if (it != payments_.end()) {
                if (it->second.action != action || it->second.fingerprint != fingerprint) {
                    result.outcome = PaymentOutcome::OtherFields;
                    return result;
                }
                result.outcome = PaymentOutcome::Repeated;
                result.reply = ebank::EBStream(it->second.reply);
                return result;
            }
        }
        if (!batchNo.empty() && batches_.count(batchNo) > 0) {
            result.outcome = PaymentOutcome::BatchRepeated;
            return result;
        }
    }
    result.reply = execute();
    if (result.reply.GetValue("status") != kStatusOk) {
        result.outcome = PaymentOutcome::Refused;
        return result;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!clientRef.empty()) payments_[clientRef] = ExecutedPayment{action, fingerprint, result.reply.ToString()};
        if (!batchNo.empty()) batches_.insert(batchNo);
    }
    result.outcome = Save() ? PaymentOutcome::Executed : PaymentOutcome::NotKept;
    return result;
}

std::optional<ExecutedPayment> BankState::FindPayment(const std::string& clientRef) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = payments_.find(clientRef);
    if (it == payments_.end()) return std::nullopt;
    return it->second;
}

}  // namespace banksim
