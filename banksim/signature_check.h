#pragma once
// The client signature: X-Qn-Cert holds the certificate (Base64 DER), X-Qn-Sign
// the SM2 signature (SM3, user id "1234567812345678", DER, Base64) of the
// signed bytes: X-Qn-Time + "\n" + X-Qn-Nonce + "\n" + the body as it arrived.
//
// A certificate that chained to BankCA is kept (by its header text) with its
// serial number, so a request of a known certificate costs one signature
// check; its validity period is still looked at on every request.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "banksim/bank_identity.h"
#include "kavrobank/openssl_handles.h"

namespace banksim {

enum class SignatureState {
    Absent,     // neither header
    Valid,
    Invalid,    // malformed, one header only, or the signature does not verify
    Untrusted,  // the certificate does not chain to BankCA or is not valid now
    Foreign,    // a valid signature, but not with the certificate the bank issued to this user
};

const char* SignatureStateName(SignatureState state);

// The bytes X-Qn-Sign covers.
std::string SignedBytes(std::string_view time, std::string_view nonce, std::string_view body);

// A certificate that chains to BankCA.
struct TrustedCertificate {
    kavro::X509Ptr certificate;
    kavro::BignumPtr serial;
};

struct SignatureCheck {
    SignatureState state = SignatureState::Absent;
    std::shared_ptr<const TrustedCertificate> certificate;  // set when Valid
};

class SignatureChecker {
public:
    static constexpr std::size_t kDefaultCapacity = 4096;

    explicit SignatureChecker(const BankIdentity& identity, std::size_t capacity = kDefaultCapacity)
        : identity_(identity), capacity_(capacity) {}

    SignatureCheck Check(std::string_view certificateBase64, std::string_view signatureBase64,
                         std::string_view signedBytes) const;

    // Chain checks done so far (each cache miss costs one).
    std::size_t ChainChecks() const;

private:
    std::shared_ptr<const TrustedCertificate> Trusted(std::string_view certificateBase64, bool& untrusted) const;

    const BankIdentity& identity_;
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    mutable std::unordered_map<std::string, std::shared_ptr<const TrustedCertificate>> cache_;
    mutable std::size_t chainChecks_ = 0;
};

// Whether the certificate's serial number is one of the certificate numbers
// (hex) the bank holds for the user.
bool IsOneOfTheCertificates(const TrustedCertificate& certificate, const std::vector<std::string>& certificateNumbers);

}  // namespace banksim
