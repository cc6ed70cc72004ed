/*
 * Sorts a client signature into a SignatureState: the certificate is decoded, then checked against
 * the bank's trust store, and only then is its key used on the body. CheckClientSignature never
 * returns Foreign itself; IsOneOfTheCertificates gives the answer that state depends on.
 */
#include "banksim/signature_check.h"

#include <openssl/bn.h>

#include "kavrobank/sm2_signature.h"
#include "kavrobank/sm_algorithms.h"

namespace banksim {

namespace {

// No intermediate certificates are passed in, so the chain must be built from the trust store
// alone. X509_verify_cert can also return a negative value on error, hence the test for exactly 1.
bool ChainsToBank(const BankIdentity& identity, X509* certificate) {
    StoreContextPtr context(X509_STORE_CTX_new());
    return context && X509_STORE_CTX_init(context.get(), identity.TrustStore(), certificate, nullptr) == 1 &&
           X509_verify_cert(context.get()) == 1;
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

SignatureState CheckClientSignature(const BankIdentity& identity, std::string_view certificateBase64,
                                    std::string_view signatureBase64, std::string_view body) {
    if (certificateBase64.empty() && signatureBase64.empty()) return SignatureState::Absent;
    CertificatePtr certificate = ReadBase64Der(certificateBase64, d2i_X509);
    std::string signature;
    if (!certificate || !kavro::Base64DecodeLines(signatureBase64, signature) || signature.empty())
        return SignatureState::Invalid;
    // Trust is settled before the signature, so a wrong signature made with an unknown certificate
    // is Untrusted, not Invalid.
    if (!ChainsToBank(identity, certificate.get())) return SignatureState::Untrusted;
    return kavro::Sm2Verify(X509_get0_pubkey(certificate.get()), body, signature) ? SignatureState::Valid
                                                                                   : SignatureState::Invalid;
}

bool IsOneOfTheCertificates(std::string_view certificateBase64, const std::vector<std::string>& certificateNumbers) {
    CertificatePtr certificate = ReadBase64Der(certificateBase64, d2i_X509);
    if (!certificate) return false;
    BignumPtr serial(ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate.get()), nullptr));
    if (!serial) return false;
    for (const std::string& number : certificateNumbers) {
        // BN_hex2bn returns how many characters it used and stops at the first that is not hex:
        // for "DEMO0001" it reads "DE" and returns 2, not 8. It still allocates a number then, so
        // held takes ownership before the result is tested. Comparing values rather than texts
        // makes "0a1f" equal to "A1F".
        BIGNUM* parsed = nullptr;
        // The whole text must be hex digits; a demo number such as "DEMO0001" names no certificate.
        const bool isHex = !number.empty() && BN_hex2bn(&parsed, number.c_str()) == static_cast<int>(number.size());
        BignumPtr held(parsed);
        if (isHex && BN_cmp(held.get(), serial.get()) == 0) return true;
    }
    return false;
}

}  // namespace banksim
