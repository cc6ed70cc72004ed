/*
 * Loads a certificate and an SM2 key, either from a PFX file or from two PEM texts, and passes
 * them to one shared dispatcher that picks the output form. The loaders report their own failures
 * first, so an unknown type is rejected only after the inputs have been read successfully. Handles
 * own the loaded objects, and these are freed on return whatever the outcome.
 */
#include "kavrobank/signing.h"

#include "kavrobank/kavrobank_api.h"
#include "kavrobank/openssl_handles.h"
#include "kavrobank/pkcs7_signed_data.h"
#include "kavrobank/sm2_keys.h"
#include "kavrobank/sm2_signature.h"
#include "kavrobank/sm_algorithms.h"

#include <openssl/pem.h>

namespace kavro {

namespace {

enum SignatureType { kEmbedded = 0, kDetached = 1, kRaw = 2 };

// The SM2 signature of the data, as r||s with each half left-padded.
int SignRaw(EVP_PKEY* key, std::string_view data, std::string& rs) {
    std::string der;
    if (!Sm2Sign(key, data, der) || !Sm2SignatureToRs(der, rs)) return kSigningFailed;
    return kOk;
}

// The PKCS#7 forms use the certificate and key, the raw form only rawKey. A missing certificate
// therefore stops types 0 and 1, but not type 2.
int SignAs(int type, std::string_view data, X509* certificate, EVP_PKEY* key, EVP_PKEY* rawKey,
           std::string& signature) {
    switch (type) {
    case kEmbedded:
    case kDetached:
        return SignedDataPem(data, certificate, key, type == kDetached, signature);
    case kRaw: {
        std::string rs;
        if (const int rc = SignRaw(rawKey, data, rs)) return rc;
        signature = Base64Encode(rs);
        return kOk;
    }
    default:
        return kBadArgument;
    }
}

}  // namespace

int SignWithPfx(int type, std::string_view data, const char* pfxPath, const char* pfxPassword,
                std::string& signature) {
    BioPtr file(BIO_new_file(pfxPath, "rb"));
    if (!file) return kPfxFileUnreadable;
    Pkcs12Ptr pfx(d2i_PKCS12_bio(file.get(), nullptr));
    file.reset();
    if (!pfx) return kPfxNotPkcs12;

    EVP_PKEY* keyOut = nullptr;
    X509* certificateOut = nullptr;
    STACK_OF(X509)* furtherOut = nullptr;
    const int opened = PKCS12_parse(pfx.get(), pfxPassword, &keyOut, &certificateOut, &furtherOut);
    // The results go into handles before the return value is checked, so the exits below free
    // them. The further certificates are not passed on; the output carries the signer's own at
    // most.
    EvpPkeyPtr key(keyOut);
    X509Ptr certificate(certificateOut);
    X509StackPtr further(furtherOut);
    if (opened != 1) return kPfxNotOpened;
    // Also catches a PFX that opens but holds no private key, since a null key is not an SM2 key.
    if (!IsSm2Key(key.get())) return kKeyUnusable;
    return SignAs(type, data, certificate.get(), key.get(), key.get(), signature);
}

int SignWithPem(int type, std::string_view data, const char* certificatePem, const char* privateKeyPem,
                std::string& signature) {
    BioPtr certificateStream = TextStream(certificatePem);
    if (!certificateStream) return kNoWorkingObject;
    X509Ptr certificate(PEM_read_bio_X509(certificateStream.get(), nullptr, nullptr, nullptr));
    // This applies to type 2 as well, although its result does not use the certificate.
    if (!certificate) return kCertificateUnreadable;

    BioPtr keyStream = TextStream(privateKeyPem);
    if (!keyStream) return kPrivateKeyUnreadable;
    EvpPkeyPtr key(PEM_read_bio_PrivateKey(keyStream.get(), nullptr, NoPassword, nullptr));
    if (!IsSm2Key(key.get())) return kPrivateKeyUnreadable;

    // The raw form reads the text once more, as an EC private key.
    EvpPkeyPtr rawKey;
    // For the other types rawKey stays null, which SignAs never touches in their branch.
    if (type == kRaw) {
        if (const int rc = ReadEcPrivateKey(privateKeyPem, rawKey)) return rc;
    }
    return SignAs(type, data, certificate.get(), key.get(), rawKey.get(), signature);
}

}  // namespace kavro
