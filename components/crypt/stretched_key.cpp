/*
 * Derives slow password keys and remembers a limited number of them for the process. StretchedKey
 * turns the password into a keyed fingerprint, looks for an entry with that fingerprint and salt,
 * and runs PBKDF2 only on a miss, storing the result. A single Memo holds the fingerprint key and
 * the entries for all callers, and its mutex is taken separately for each of these steps.
 */
#include "components/crypt/stretched_key.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <deque>
#include <mutex>
#include <string>

namespace filecrypt {

namespace {

// An installation opens a handful of files with one password; a few entries
// cover reloads of files in the older format, whose salts differ per file.
constexpr std::size_t kMostEntries = 16;
constexpr std::size_t kFingerprintSize = 32;

using Fingerprint = std::array<unsigned char, kFingerprintSize>;
using Key = std::array<unsigned char, kStretchedKeySize>;

struct Entry {
    Fingerprint password{};
    std::string salt;
    Key key{};
};

// The salt is left alone: it is no secret, as it stands in the clear in a file's header or as a
// constant in the code.
void Wipe(Entry& entry) {
    OPENSSL_cleanse(entry.key.data(), entry.key.size());
    OPENSSL_cleanse(entry.password.data(), entry.password.size());
}

class Memo {
public:
    ~Memo() {
        for (Entry& entry : entries_) Wipe(entry);
    }

    // The keyed hash the password is known by; false when there is no key.
    bool FingerprintOf(std::string_view password, Fingerprint& fingerprint) {
        std::lock_guard<std::mutex> hold(mutex_);
        // Made once and then kept, since a new hash key would make every stored fingerprint
        // unfindable. When the generator fails the flag stays false, and the next call tries
        // again.
        if (!hashKeyMade_) {
            if (RAND_bytes(hashKey_.data(), static_cast<int>(hashKey_.size())) != 1) return false;
            hashKeyMade_ = true;
        }
        unsigned int size = 0;
        return HMAC(EVP_sha256(), hashKey_.data(), static_cast<int>(hashKey_.size()),
                    reinterpret_cast<const unsigned char*>(password.data()), password.size(), fingerprint.data(),
                    &size) != nullptr &&
               size == fingerprint.size();
    }

    bool Find(const Fingerprint& password, std::string_view salt, unsigned char* key) {
        std::lock_guard<std::mutex> hold(mutex_);
        for (const Entry& entry : entries_) {
            // The salt is public and compared normally; the fingerprint is compared in constant
            // time.
            if (entry.salt == salt && CRYPTO_memcmp(entry.password.data(), password.data(), password.size()) == 0) {
                std::copy(entry.key.begin(), entry.key.end(), key);
                return true;
            }
        }
        return false;
    }

    void Keep(const Fingerprint& password, std::string_view salt, const unsigned char* key) {
        std::lock_guard<std::mutex> hold(mutex_);
        // The oldest entry goes first, however often it was found, because Find does not reorder:
        // the 17th key kept pushes out the first.
        if (entries_.size() == kMostEntries) {
            Wipe(entries_.front());
            entries_.pop_front();
        }
        // Two threads that miss at the same moment may both add an entry for one password and
        // salt. The keys are equal, so Find may return either.
        Entry& entry = entries_.emplace_back();
        entry.password = password;
        entry.salt.assign(salt);
        std::copy(key, key + kStretchedKeySize, entry.key.begin());
    }

private:
    std::mutex mutex_;
    std::array<unsigned char, 32> hashKey_{};
    bool hashKeyMade_ = false;
    std::deque<Entry> entries_;
};

Memo& TheMemo() {
    static Memo memo;
    return memo;
}

}  // namespace

bool StretchedKey(std::string_view password, std::string_view salt, unsigned char* key) {
    // OpenSSL takes both lengths as int, so longer inputs are refused before the casts below.
    if (password.size() > INT_MAX || salt.size() > INT_MAX) return false;
    Memo& memo = TheMemo();
    Fingerprint fingerprint{};
    if (!memo.FingerprintOf(password, fingerprint)) return false;
    if (memo.Find(fingerprint, salt, key)) return true;
    // Derived outside the lock: another password need not wait for this one.
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          kKdfIterations, EVP_sha256(), static_cast<int>(kStretchedKeySize), key) != 1) {
        return false;
    }
    // Reached only after a successful derivation, so a failed one is never remembered and is tried
    // again next time.
    memo.Keep(fingerprint, salt, key);
    return true;
}

}  // namespace filecrypt
