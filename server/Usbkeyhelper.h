#pragma once
// TUsbKeyHelper: turns the downloaded cloud certificate into the one
// certificate row the sign-on window offers.

#include <string>

#include "ebank/list.h"

// Where the cloud certificate's files live: the first "/Bin/" of the program
// folder (any letter case) replaced by "/SysProp/<file>"; a folder without
// one looks in its sibling "../SysProp/".
// Downloads keep both in one pair file beside them (Cloudcertpair.h).
struct CloudCertificateFiles {
    std::string certificate;  // cloudCer.cer: the Base64 body of the certificate
    std::string privateKey;   // encryptKey.key: the encrypted private key
};
CloudCertificateFiles CloudCertificatePaths(const std::string& programFolder);

class TUsbKeyHelper {
public:
    // Counts a COM initialisation of the creating thread. The folder is the
    // program's unless given.
    TUsbKeyHelper();
    explicit TUsbKeyHelper(std::string programFolder);
    ~TUsbKeyHelper();
    TUsbKeyHelper(const TUsbKeyHelper&) = delete;
    TUsbKeyHelper& operator=(const TUsbKeyHelper&) = delete;

    void EnableCloudCertificate() { cloudCertificate_ = true; }
    bool CloudCertificateEnabled() const { return cloudCertificate_; }

    // Empties the list, then adds the cloud certificate's row ("DN", "CN",
    // "ID" "1", "CertIndex" = PEM + "|" + key file bytes, "CSP" "5") once
    // the cloud certificate is enabled and its subject can be read through
    // gCerModuleIntf. A key file that only the earlier machine information
    // opens is first sealed anew for gMachineInfo (UpgradedPrivateKey).
    // A key that opens but is not the certificate's adds no row and gives
    // the refusal's code. Never raises; failures are logged.
    void AddCloudCertificate(ebank::List& list, std::string* refusal = nullptr) const;

    void Shutdown() {}

private:
    std::string programFolder_;
    bool cloudCertificate_ = false;
};
