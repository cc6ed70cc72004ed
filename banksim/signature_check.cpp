/*
 * Checks the client's signature on a request and the certificate that came with it. Check decodes
 * the signature, gets the certificate through Trusted, and verifies the signed bytes with its
 * public key. Trusted answers from a cache keyed by the certificate's header text, or else decodes
 * the certificate and checks its chain with OpenSSL. The mutex guards the cache and the chain
 * check counter.
 */
#include "banksim/signature_check.h"

#include <openssl/bn.h>

#include "kavrobank/sm2_signature.h"
#include "kavrobank/sm_algorithms.h"

namespace banksim {

namespace {

bool ChainsToBank(const BankIdentity& identity, X509* certificate) {
    kavro::X509StoreCtxPtr context(X509_STORE_CTX_new());
    return context && X509_STORE_CTX_init(context.get(), identity.TrustStore(), certificate, nullptr) == 1 &&
           X509_verify_cert(context.get()) == 1;
}

// The chain check looked at the dates once; a kept certificate may have
// expired since.
bool ValidNow(X509* certificate) {
    // X509_cmp_current_time returns 0 on an error, so both strict comparisons fail for a date that
    // cannot be read and the certificate counts as not valid.
    return X509_cmp_current_time(X509_get0_notBefore(certificate)) < 0 &&
           X509_cmp_current_time(X509_get0_notAfter(certificate)) > 0;
}

}  // namespace

const char* SignatureStateName(SignatureState state) {
    switch (state) {
        case SignatureState::Absent: return "none";
        case SignatureState::Valid: return "valid";
        case SignatureState::Invalid: return "invalid";
        case SignatureState::Untrusted: return "untrusted";
        case SignatureState::Foreign: return "foreign";
    }
    return "invalid";
}

// The client must build exactly the same bytes, so order and separators are fixed; the 2 reserved
// extra are the two newlines.
std::string SignedBytes(std::string_view time, std::string_view nonce, std::string_view body) {
    std::string bytes;
    bytes.reserve(time.size() + nonce.size() + body.size() + 2);
    bytes.append(time).append("\n").append(nonce).append("\n").append(body);
    return bytes;
}

// On a null result `untrusted` tells the cases apart: true for a failed chain or an expired cached
// certificate, false for one that cannot be decoded or whose serial cannot be converted. Check
// maps these to Untrusted and Invalid.
std::shared_ptr<const TrustedCertificate> SignatureChecker::Trusted(std::string_view certificateBase64,
                                                                    bool& untrusted) const {
    untrusted = false;
    const std::string key(certificateBase64);
    {
        std::lock_guard lock(mutex_);
        auto it = cache_.find(key);
        if (it != cache_.end()) {
            if (ValidNow(it->second->certificate.get())) return it->second;
            cache_.erase(it);
            untrusted = true;
            return nullptr;
        }
    }
    kavro::X509Ptr certificate = kavro::ReadBase64Der<kavro::X509Ptr>(certificateBase64, d2i_X509);
    if (!certificate) return nullptr;
    {
        // The lock is not held while decoding or checking the chain, so slow checks do not block
        // other requests. Two threads may therefore check the same new certificate at once; the
        // later emplace then changes nothing.
        std::lock_guard lock(mutex_);
        ++chainChecks_;
    }
    if (!ChainsToBank(identity_, certificate.get())) {
        untrusted = true;
        return nullptr;
    }
    auto trusted = std::make_shared<TrustedCertificate>();
    trusted->serial.reset(ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate.get()), nullptr));
    if (!trusted->serial) return nullptr;
    trusted->certificate = std::move(certificate);
    std::lock_guard lock(mutex_);
    // Bounded: a flood of distinct certificates only costs chain checks again.
    if (cache_.size() >= capacity_) cache_.clear();
    cache_.emplace(key, trusted);
    return trusted;
}

SignatureCheck SignatureChecker::Check(std::string_view certificateBase64, std::string_view signatureBase64,
                                       std::string_view signedBytes) const {
    SignatureCheck check;
    // No headers at all is Absent; from here on every early return means Invalid unless Untrusted
    // is set.
    if (certificateBase64.empty() && signatureBase64.empty()) return check;
    check.state = SignatureState::Invalid;
    std::string signature;
    if (certificateBase64.empty() || !kavro::Base64DecodeLines(signatureBase64, signature) || signature.empty())
        return check;
    bool untrusted = false;
    std::shared_ptr<const TrustedCertificate> trusted = Trusted(certificateBase64, untrusted);
    if (!trusted) {
        if (untrusted) check.state = SignatureState::Untrusted;
        return check;
    }
    if (!kavro::Sm2Verify(X509_get0_pubkey(trusted->certificate.get()), signedBytes, signature)) return check;
    check.state = SignatureState::Valid;
    check.certificate = std::move(trusted);
    return check;
}

std::size_t SignatureChecker::ChainChecks() const {
    std::lock_guard lock(mutex_);
    return chainChecks_;
}

bool IsOneOfTheCertificates(const TrustedCertificate& certificate, const std::vector<std::string>& certificateNumbers) {
    for (const std::string& number : certificateNumbers) {
        BIGNUM* parsed = nullptr;
        // The whole text must be hex digits; a demo number such as "DEMO0001" names no certificate.
        const bool isHex = !number.empty() && BN_hex2bn(&parsed, number.c_str()) == static_cast<int>(number.size());
        // Frees the number on every path, including a partial parse: for "12G4" BN_hex2bn reads 2
        // of 4 characters, so it is no match. The comparison is numeric, so leading zeros and
        // letter case do not matter.
        kavro::BignumPtr held(parsed);
        if (isHex && BN_cmp(held.get(), certificate.serial.get()) == 0) return true;
    }
    return false;
}

}  // namespace banksim
