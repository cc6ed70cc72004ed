/*
 * Builds keys, certificates, PFX files and raw SM4 blocks directly with libcrypto, so that tests
 * can compare the library's results with an independent source. Text enters and leaves as PEM
 * through in-memory streams, and OpenSSL objects are held by owning handles that release them on
 * the way out, also when an exception is thrown. The three PEM parsers report failure as an empty
 * handle, which the caller must check. The builders throw through Require instead, because a
 * half-made fixture would only mislead the test that uses it.
 */
#include "crypto_fixtures.h"

#include <openssl/core_names.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace kavro_test {

using kavro::BioPtr;
using kavro::EvpPkeyPtr;
using kavro::X509Ptr;

namespace {

// GoogleTest reports an exception that leaves a test body as a failure of that test, so the
// helpers need no error results of their own.
void Require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("fixture: ") + what);
}

// The stream reads from the string's own memory without copying it, so the text has to outlive the
// returned handle.
BioPtr Stream(const std::string& text) {
    return BioPtr(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// The DER inside a PEM text, and the PEM label.
std::string PemDer(const std::string& pem, std::string& label) {
    BioPtr in = Stream(pem);
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    // On success the call allocates the name, the header and the data. They belong to the caller,
    // hence the three OPENSSL_free calls after the name and the bytes have been copied.
    Require(PEM_read_bio(in.get(), &name, &header, &data, &length) == 1, "PEM text");
    label = name;
    std::string der(reinterpret_cast<char*>(data), static_cast<std::size_t>(length));
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    return der;
}

// The empty header text makes the PEM consist of just its label lines and the Base64 body.
std::string AsPem(const std::string& label, const std::string& der) {
    BioPtr out = kavro::OutputStream();
    Require(PEM_write_bio(out.get(), label.c_str(), "", reinterpret_cast<const unsigned char*>(der.data()),
                          static_cast<long>(der.size())) > 0,
            "PEM write");
    return kavro::StreamText(out.get());
}

}  // namespace

std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The unsigned type matters: a negative char shifted right would index before the table. The
    // byte 0xA7 gives digits[10] and digits[7], "a7".
    for (unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

std::string Unhex(std::string_view hex) {
    std::string bytes;
    // The condition i + 1 < size drops an unpaired last digit, so "0102f" gives the two bytes 01
    // 02. A pair that does not start with a hex digit makes std::stoi throw.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

EvpPkeyPtr ParsePrivateKey(const std::string& pem) {
    BioPtr in = Stream(pem);
    return EvpPkeyPtr(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr));
}

EvpPkeyPtr ParsePublicKey(const std::string& pem) {
    BioPtr in = Stream(pem);
    return EvpPkeyPtr(PEM_read_bio_PUBKEY(in.get(), nullptr, nullptr, nullptr));
}

X509Ptr ParseCertificate(const std::string& pem) {
    BioPtr in = Stream(pem);
    return X509Ptr(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
}

std::string PublicPoint(const EVP_PKEY* key) {
    // 160 bytes leave room for larger curves too: an uncompressed point takes 65 bytes on a
    // 256-bit curve and 133 on P-521.
    unsigned char point[160];
    std::size_t length = 0;
    Require(EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &length) == 1,
            "public point");
    return std::string(reinterpret_cast<char*>(point), length);
}

std::string SelfSignedCertificate(const std::string& privateKeyPem, const NameEntries& subject) {
    EvpPkeyPtr key = ParsePrivateKey(privateKeyPem);
    Require(key != nullptr, "certificate key");
    X509Ptr certificate(X509_new());
    // The version field counts from zero, so 2 stands for X.509 version 3.
    Require(certificate && X509_set_version(certificate.get(), 2) == 1, "certificate");
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 0x2A17);
    // The certificate is valid from the moment it is made and for 3600 seconds, one hour, so it
    // has to be made during the test run and not stored.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
    // The name still belongs to the certificate. Entries added to it change the subject in place,
    // and it must not be freed here.
    X509_NAME* name = X509_get_subject_name(certificate.get());
    // The first -1 makes OpenSSL measure the value up to its zero byte. The last two arguments
    // append each entry at the end as a component of its own, which keeps the order of the
    // caller's list.
    for (const auto& [field, value] : subject)
        Require(X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                           reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0) == 1,
                "subject entry");
    // The issuer is a copy of the subject, so it can be set only after the last entry has been
    // added.
    Require(X509_set_issuer_name(certificate.get(), name) == 1 && X509_set_pubkey(certificate.get(), key.get()) == 1,
            "issuer and key");
    // Signing comes last because the signature covers the names, the dates and the key set above.
    Require(X509_sign(certificate.get(), key.get(), EVP_sm3()) > 0, "certificate signature");
    BioPtr out = kavro::OutputStream();
    Require(PEM_write_bio_X509(out.get(), certificate.get()) == 1, "certificate PEM");
    return kavro::StreamText(out.get());
}

std::vector<NameEntry> EntriesOf(const X509_NAME* name) {
    std::vector<NameEntry> entries;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
        // The value's bytes are taken as stored, without conversion to UTF-8, and by length, so
        // zero bytes survive. The type beside them tells how to read them.
        entries.push_back({OBJ_nid2sn(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry))),
                           std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                                       static_cast<std::size_t>(ASN1_STRING_length(value))),
                           ASN1_STRING_type(value)});
    }
    return entries;
}

void WritePfx(const std::string& path, const std::string& privateKeyPem, const std::string& certificatePem,
              const char* password) {
    EvpPkeyPtr key = ParsePrivateKey(privateKeyPem);
    X509Ptr certificate = ParseCertificate(certificatePem);
    Require(key && certificate, "PFX content");
    // "signer" is the friendly name stored with the key. The null pointer adds no further
    // certificates, and the zeros leave the algorithms and iteration counts to OpenSSL's defaults.
    kavro::Pkcs12Ptr pfx(PKCS12_create(password, "signer", key.get(), certificate.get(), nullptr, 0, 0, 0, 0, 0));
    Require(pfx != nullptr, "PKCS#12");
    BioPtr file(BIO_new_file(path.c_str(), "wb"));
    // The stream closes the file when the handle is destroyed, so the PFX is complete on disk once
    // this function has returned.
    Require(file && i2d_PKCS12_bio(file.get(), pfx.get()) == 1, "PFX file");
}

std::string Sm4EcbRaw(bool encrypt, std::string_view data, std::string_view key) {
    kavro::OpenSslFree<EVP_CIPHER_CTX_free> freeContext;
    // Only the type of freeContext is used: the pointer creates its own deleter of that type.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(freeContext)> context(EVP_CIPHER_CTX_new());
    // No key length is passed, so OpenSSL reads 16 bytes from the key. The caller must supply at
    // least that many.
    Require(EVP_CipherInit_ex(context.get(), EVP_sm4_ecb(), nullptr,
                              reinterpret_cast<const unsigned char*>(key.data()), nullptr, encrypt ? 1 : 0) == 1,
            "SM4");
    // With OpenSSL's padding left on, encrypting 16 bytes would give 32, and decryption would
    // reject blocks that lack that padding. With it off, the final call fails if the data is not a
    // multiple of 16 bytes.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    std::string out(data.size() + 16, '\0');
    int length = 0;
    int tail = 0;
    Require(EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                             reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) == 1 &&
                EVP_CipherFinal_ex(context.get(), reinterpret_cast<unsigned char*>(out.data()) + length, &tail) == 1,
            "SM4 blocks");
    out.resize(static_cast<std::size_t>(length + tail));
    return out;
}

std::string WithForeignPublicKey(const std::string& privateKeyPem, const std::string& otherPrivateKeyPem) {
    // ECPrivateKey DER of a 256-bit curve ends in the 65-byte uncompressed point.
    constexpr std::size_t kPoint = 65;
    std::string label;
    std::string der = PemDer(privateKeyPem, label);
    const std::string other = PemDer(otherPrivateKeyPem, label);
    Require(label == "EC PRIVATE KEY" && der.size() == other.size() && der.size() > kPoint, "EC private keys");
    // Putting 65 bytes in place of 65 bytes keeps the DER length fields right. The private number
    // in front stays that of the first key.
    der.replace(der.size() - kPoint, kPoint, other.substr(other.size() - kPoint));
    return AsPem(label, der);
}

std::string P256PrivateKeyPem() {
    EvpPkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    Require(key != nullptr, "P-256 key");
    BioPtr out = kavro::OutputStream();
    // This writes an unencrypted PKCS#8 text labelled "PRIVATE KEY", so WithForeignPublicKey,
    // which demands "EC PRIVATE KEY", would not accept it.
    Require(PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "P-256 PEM");
    return kavro::StreamText(out.get());
}

std::string TempPath(const std::string& name) {
    // The process id keeps test programs that run side by side apart. Within one process the same
    // name gives the same path, so tests must choose different names.
    return ::testing::TempDir() + "kavro_" + std::to_string(::getpid()) + "_" + name;
}

}  // namespace kavro_test
