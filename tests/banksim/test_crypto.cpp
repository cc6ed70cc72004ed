/*
 * Wraps libcrypto calls to make keys, PKCS#10 requests, signatures and certificates, and turns
 * them into the text forms the tests send. In-process requests pass through one builder that
 * chooses the signature by key type and identifier; the openssl tool gives a second, independent
 * source of requests, and both end in the same line-broken Base64. SM2 signing comes in two
 * variants that differ in the user identifier, so a test can tell which one a verifier accepts. No
 * state is kept between calls.
 */
#include "test_crypto.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <iterator>

#include "components/password_envelope/crypto_primitives.h"
#include "openssl_cli.h"
#include "kavrobank/sm2_signature.h"
#include "kavrobank/sm_algorithms.h"

namespace banksim_test {

namespace {

// The first i2d call, given no buffer, only reports the length. The second writes the bytes and
// moves the pointer it is given past them, so it gets a separate cursor.
std::string CertificateDer(X509* certificate) {
    const int length = i2d_X509(certificate, nullptr);
    std::string der(static_cast<std::size_t>(length), '\0');
    auto* cursor = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509(certificate, &cursor);
    return der;
}

}  // namespace

kavro::EvpPkeyPtr MakeSm2Key() { return kavro::EvpPkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2")); }

// The bit count is read from a variable argument list as a size_t, so a plain int literal would
// have the wrong type here.
kavro::EvpPkeyPtr MakeRsaKey() { return kavro::EvpPkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048})); }

// Cuts the Base64 into lines of 64 characters, each ended by a line break, the last one too: 100
// characters become lines of 64 and 36. Empty input gives an empty body.
std::string DerBody(const std::string& der) {
    const std::string base64 = kavro::Base64Encode(der);
    std::string body;
    for (std::size_t at = 0; at < base64.size(); at += 64) body += base64.substr(at, 64) + "\n";
    return body;
}

std::string SignedRequestBody(EVP_PKEY* key, const std::string& commonName, bool standardId) {
    kavro::X509ReqPtr request(X509_REQ_new());
    // Versions are encoded from zero: 0 is PKCS#10 version 1.
    X509_REQ_set_version(request.get(), 0);
    // The name still belongs to the request, so the entry added below changes the request itself
    // and the pointer is not freed.
    X509_NAME* name = X509_REQ_get_subject_name(request.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    X509_REQ_set_pubkey(request.get(), key);
    // Signing comes last because the signature covers the subject and the public key. For a key
    // that is not SM2, standardId has no effect.
    if (!EVP_PKEY_is_a(key, "SM2")) X509_REQ_sign(request.get(), key, EVP_sha256());
    else if (standardId) kavro::SignCertRequest(request.get(), key);
    else X509_REQ_sign(request.get(), key, EVP_sm3());  // libcrypto's empty identifier
    const int length = i2d_X509_REQ(request.get(), nullptr);
    std::string der(static_cast<std::size_t>(length), '\0');
    auto* cursor = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509_REQ(request.get(), &cursor);
    return DerBody(der);
}

std::string RequestBody(EVP_PKEY* key, const std::string& commonName) {
    return SignedRequestBody(key, commonName, true);
}

std::string EmptyIdRequestBody(EVP_PKEY* key, const std::string& commonName) {
    return SignedRequestBody(key, commonName, false);
}

std::string ToolRequestBody(const std::string& commonName) {
    openssl_cli::TempFiles files;
    const std::string keyPath = files.Path("key.pem");
    const std::string requestPath = files.Path("request.der");
    openssl_cli::Run("genpkey -algorithm EC -pkeyopt ec_paramgen_curve:SM2 -out '" + keyPath + "'");
    openssl_cli::Run("req -new -key '" + keyPath + "' -subj /CN=" + commonName + " -sm3 -sigopt distid:" +
                     openssl_cli::kStandardId + " -outform DER -out '" + requestPath + "'");
    std::ifstream in(requestPath, std::ios::binary);
    return DerBody(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

std::string SignSm2(EVP_PKEY* key, const std::string& data) {
    std::string signature;
    kavro::Sm2Sign(key, data, signature);
    return signature;
}

// Sets no identifier on the digest context, which is the whole difference from SignSm2. Returns an
// empty string when signing fails.
std::string SignSm2EmptyId(EVP_PKEY* key, const std::string& data) {
    kavro::EvpMdCtxPtr digest(EVP_MD_CTX_new());
    // This is the largest size a signature can have. The DER form varies in length, so the string
    // is cut to the real length afterwards.
    std::size_t length = static_cast<std::size_t>(EVP_PKEY_get_size(key));
    std::string signature(length, '\0');
    if (EVP_DigestSignInit(digest.get(), nullptr, EVP_sm3(), nullptr, key) != 1 ||
        EVP_DigestSign(digest.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
        return {};
    signature.resize(length);
    return signature;
}

kavro::X509Ptr CertificateFromBody(const std::string& base64Body) {
    return kavro::ReadBase64Der<kavro::X509Ptr>(base64Body, d2i_X509);
}

std::string CertificateHeader(X509* certificate) { return kavro::Base64Encode(CertificateDer(certificate)); }

kavro::X509Ptr SelfSignedCertificate(EVP_PKEY* key) {
    kavro::X509Ptr certificate(X509_new());
    // Zero-based as well: 2 means X.509 version 3, while the serial number below is a plain value.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 7);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("bob"), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    // Valid from a minute ago, so a small clock difference does not make it not yet valid, until
    // an hour from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_sign(certificate.get(), key, EVP_sm3());
    return certificate;
}

std::string SubjectOneLine(X509* certificate) {
    // With no buffer given, libcrypto allocates the text, so it is copied and then released with
    // OPENSSL_free, which accepts null.
    char* text = X509_NAME_oneline(X509_get_subject_name(certificate), nullptr, 0);
    std::string line = text != nullptr ? text : "";
    OPENSSL_free(text);
    return line;
}

}  // namespace banksim_test
