/*
 * Load reads the CA, the two envelope keys and the TLS file names from one folder and hands out
 * the object only when each piece passed its check, so the accessors need no null checks
 * afterwards. The TLS files stay paths, because the TLS server opens them itself. Keys,
 * certificate and trust store belong to the BankIdentity; callers get borrowed pointers that end
 * with it.
 */
#include "banksim/bank_identity.h"

#include <openssl/pem.h>

#include <cstdio>

#include "components/password_envelope/key_wrap.h"

namespace banksim {

namespace {

// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr OpenForReading(const std::string& path) { return FilePtr(std::fopen(path.c_str(), "rb")); }

kavro::EvpPkeyPtr ReadPrivateKey(const std::string& path) {
    FilePtr file = OpenForReading(path);
    return kavro::EvpPkeyPtr(file ? PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr) : nullptr);
}

kavro::X509Ptr ReadCertificate(const std::string& path) {
    FilePtr file = OpenForReading(path);
    return kavro::X509Ptr(file ? PEM_read_X509(file.get(), nullptr, nullptr, nullptr) : nullptr);
}

// Opens and closes the file only; whether its content is usable shows later, in BankServer::Bind.
bool Readable(const std::string& path) { return static_cast<bool>(OpenForReading(path)); }

}  // namespace

std::unique_ptr<BankIdentity> BankIdentity::Load(const std::string& folder, std::string& error) {
    std::unique_ptr<BankIdentity> identity(new BankIdentity());
    const std::string base = folder + "/";
    identity->caCertificate_ = ReadCertificate(base + "ca.pem");
    identity->caKey_ = ReadPrivateKey(base + "ca.key");
    identity->sm2Key_ = ReadPrivateKey(base + "sm2.key");
    identity->rsaKey_ = ReadPrivateKey(base + "rsa.key");
    identity->tlsCertificateFile_ = base + "tls.crt";
    identity->tlsKeyFile_ = base + "tls.key";
    const char* missing = nullptr;
    // The first failing file is the one reported. The null test comes before KeySuitsMode, and a
    // key of the wrong kind is reported like a missing file.
    if (!identity->caCertificate_) missing = "ca.pem";
    else if (!identity->caKey_) missing = "ca.key";
    else if (!identity->sm2Key_ || !envelope::KeySuitsMode(envelope::CryptoMode::Sm2, identity->sm2Key_.get()))
        missing = "sm2.key";
    else if (!identity->rsaKey_ || !envelope::KeySuitsMode(envelope::CryptoMode::Rsa, identity->rsaKey_.get()))
        missing = "rsa.key";
    else if (!Readable(identity->tlsCertificateFile_)) missing = "tls.crt";
    else if (!Readable(identity->tlsKeyFile_)) missing = "tls.key";
    if (missing != nullptr) {
        error = "bank identity: " + base + missing + " is missing or unreadable";
        return nullptr;
    }
    identity->trustStore_.reset(X509_STORE_new());
    // X509_STORE_add_cert takes its own reference, so the store and caCertificate_ each release
    // theirs.
    if (!identity->trustStore_ || X509_STORE_add_cert(identity->trustStore_.get(), identity->caCertificate_.get()) != 1) {
        error = "bank identity: cannot build the trust store";
        return nullptr;
    }
    return identity;
}

EVP_PKEY* BankIdentity::EnvelopeKey(envelope::CryptoMode mode) const {
    return mode == envelope::CryptoMode::Sm2 ? sm2Key_.get() : rsaKey_.get();
}

}  // namespace banksim
