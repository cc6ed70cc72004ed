#pragma once
// The bank's keys and certificates, read from the identity folder that the
// staging step makes:
//   ca.pem, ca.key     the demo CA (BankCA.pem on the client's side)
//   tls.crt, tls.key   the TLS server certificate for 127.0.0.1 and localhost
//   sm2.key            the SM2 envelope key (BankSM2.pub on the client's side)
//   rsa.key            the RSA envelope key (BankRSA.crt on the client's side)

#include <memory>
#include <string>

#include "kavrobank/openssl_handles.h"
#include "components/password_envelope/key_wrap.h"

namespace banksim {

class BankIdentity {
public:
    // Null, with the reason in error, when a file is missing or unreadable.
    static std::unique_ptr<BankIdentity> Load(const std::string& folder, std::string& error);

    X509* CaCertificate() const { return caCertificate_.get(); }
    EVP_PKEY* CaKey() const { return caKey_.get(); }
    EVP_PKEY* EnvelopeKey(envelope::CryptoMode mode) const;
    // A store that trusts the CA only, for checking client certificates.
    X509_STORE* TrustStore() const { return trustStore_.get(); }

    const std::string& TlsCertificateFile() const { return tlsCertificateFile_; }
    const std::string& TlsKeyFile() const { return tlsKeyFile_; }

private:
    BankIdentity() = default;

    kavro::X509Ptr caCertificate_;
    kavro::EvpPkeyPtr caKey_;
    kavro::EvpPkeyPtr sm2Key_;
    kavro::EvpPkeyPtr rsaKey_;
    kavro::X509StorePtr trustStore_;
    std::string tlsCertificateFile_;
    std::string tlsKeyFile_;
};

}  // namespace banksim
