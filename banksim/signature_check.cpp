#include "banksim/signature_check.h"

#include "server/controls/crypto_primitives.h"
#include "server/controls/key_wrap.h"

namespace banksim {

namespace {

constexpr std::string_view kDefaultUserId = "1234567812345678";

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
    }
    return "invalid";
}

bool VerifySm2Signature(EVP_PKEY* publicKey, std::string_view data, std::string_view signature) {
    if (!controls::KeySuitsMode(controls::CryptoMode::Sm2, publicKey)) return false;
    DigestContextPtr digest(EVP_MD_CTX_new());
    KeyContextPtr keyContext(EVP_PKEY_CTX_new_from_pkey(nullptr, publicKey, nullptr));
    if (!digest || !keyContext ||
        EVP_PKEY_CTX_set1_id(keyContext.get(), kDefaultUserId.data(), kDefaultUserId.size()) <= 0)
        return false;
    // The digest context only borrows the key context, which carries the user id.
    EVP_MD_CTX_set_pkey_ctx(digest.get(), keyContext.get());
    if (EVP_DigestVerifyInit(digest.get(), nullptr, EVP_sm3(), nullptr, publicKey) != 1) {
        EVP_MD_CTX_set_pkey_ctx(digest.get(), nullptr);
        return false;
    }
    const int verified = EVP_DigestVerify(digest.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                          signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                                          data.size());
    EVP_MD_CTX_set_pkey_ctx(digest.get(), nullptr);
    return verified == 1;
}

SignatureState CheckClientSignature(const BankIdentity& identity, std::string_view certificateBase64,
                                    std::string_view signatureBase64, std::string_view body) {
    if (certificateBase64.empty() && signatureBase64.empty()) return SignatureState::Absent;
    CertificatePtr certificate = ReadBase64Der(certificateBase64, d2i_X509);
    controls::Bytes signature;
    if (!certificate || !controls::Base64Decode(signatureBase64, signature) || signature.empty())
        return SignatureState::Invalid;
    if (!ChainsToBank(identity, certificate.get())) return SignatureState::Untrusted;
    KeyPtr publicKey(X509_get_pubkey(certificate.get()));
    return VerifySm2Signature(publicKey.get(), body, signature) ? SignatureState::Valid : SignatureState::Invalid;
}

}  // namespace banksim
