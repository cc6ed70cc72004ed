#pragma once
// The client signature: once a cloud-certificate index is handed over, every
// request carries the certificate and an SM2 signature of its body.

#include <optional>
#include <string>

namespace safecom {

struct SignatureHeaders {
    std::string certificate;  // Base64 DER, for X-Qn-Cert
    std::string signature;    // Base64 SM2 signature of the body, for X-Qn-Sign
};

class ClientSignature {
public:
    // The index: certificate PEM, "|", the SM4-encrypted private-key bytes.
    // An empty index ends signing.
    static void SetIndex(std::string index);

    // The headers for one body; nullopt while no index is set. The private key
    // is decrypted with the key derived from the machine information. Throws
    // Failure kClientCertUnusable when the index cannot be used.
    static std::optional<SignatureHeaders> Sign(const std::string& body, const std::string& machineInfo);
};

// The SM4 key of the stored private key: the OR-fold of the halves of the
// SM3 digest of the machine information.
std::string PrivateKeyKey(const std::string& machineInfo);

}  // namespace safecom
