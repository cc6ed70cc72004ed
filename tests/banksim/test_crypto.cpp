#include "test_crypto.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include "server/controls/crypto_primitives.h"

namespace banksim_test {

namespace {

constexpr std::string_view kUserId = "1234567812345678";

std::string CertificateDer(X509* certificate) {
    const int length = i2d_X509(certificate, nullptr);
    std::string der(static_cast<std::size_t>(length), '\0');
    auto* cursor = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509(certificate, &cursor);
    return der;
}

}  // namespace

banksim::KeyPtr MakeSm2Key() { return banksim::KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2")); }

banksim::KeyPtr MakeRsaKey() { return banksim::KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048})); }

std::string RequestBody(EVP_PKEY* key, const std::string& commonName) {
    banksim::RequestPtr request(X509_REQ_new());
    X509_REQ_set_version(request.get(), 0);
    X509_NAME* name = X509_REQ_get_subject_name(request.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    X509_REQ_set_pubkey(request.get(), key);
    X509_REQ_sign(request.get(), key, EVP_PKEY_is_a(key, "SM2") ? EVP_sm3() : EVP_sha256());
    const int length = i2d_X509_REQ(request.get(), nullptr);
    std::string der(static_cast<std::size_t>(length), '\0');
    auto* cursor = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509_REQ(request.get(), &cursor);
    const std::string base64 = controls::Base64Encode(der);
    std::string body;
    for (std::size_t at = 0; at < base64.size(); at += 64) body += base64.substr(at, 64) + "\n";
    return body;
}

std::string SignSm2(EVP_PKEY* key, const std::string& data) {
    banksim::DigestContextPtr digest(EVP_MD_CTX_new());
    banksim::KeyContextPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    EVP_PKEY_CTX_set1_id(context.get(), kUserId.data(), kUserId.size());
    EVP_MD_CTX_set_pkey_ctx(digest.get(), context.get());
    EVP_DigestSignInit(digest.get(), nullptr, EVP_sm3(), nullptr, key);
    std::size_t length = 0;
    EVP_DigestSign(digest.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    std::string signature(length, '\0');
    EVP_DigestSign(digest.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(data.data()), data.size());
    signature.resize(length);
    EVP_MD_CTX_set_pkey_ctx(digest.get(), nullptr);
    return signature;
}

banksim::CertificatePtr CertificateFromBody(const std::string& base64Body) {
    return banksim::ReadBase64Der(base64Body, d2i_X509);
}

std::string CertificateHeader(X509* certificate) { return controls::Base64Encode(CertificateDer(certificate)); }

banksim::CertificatePtr SelfSignedCertificate(EVP_PKEY* key) {
    banksim::CertificatePtr certificate(X509_new());
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 7);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("bob"), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_sign(certificate.get(), key, EVP_sm3());
    return certificate;
}

std::string SubjectOneLine(X509* certificate) {
    char* text = X509_NAME_oneline(X509_get_subject_name(certificate), nullptr, 0);
    std::string line = text != nullptr ? text : "";
    OPENSSL_free(text);
    return line;
}

}  // namespace banksim_test
