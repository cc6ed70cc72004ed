#pragma once
// The client signature: once a cloud-certificate index is handed over, every
// request carries the certificate, a fresh nonce, its time on the bank's clock
// and an SM2 signature of time + "\n" + nonce + "\n" + body, so a captured
// request cannot be sent again.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace safecom {

struct SignatureHeaders {
    std::string certificate;  // Base64 DER, for X-Qn-Cert
    std::string nonce;        // 16 fresh random bytes as 32 hex digits, for X-Qn-Nonce
    std::string time;         // Unix seconds, for X-Qn-Time
    std::string signature;    // Base64 SM2 signature of the signed bytes, for X-Qn-Sign
};

class ClientSignature {
public:
    // The index: certificate PEM, "|", the SM4-encrypted private-key bytes.
    // An empty index ends signing and frees the key. Once the channel's
    // machine information is known, the key is decrypted here, at hand-over.
    static void SetIndex(std::string index);
    // The machine information of the started channel.
    static void UseMachineInfo(const std::string& machineInfo);
    // How many times a private key was decrypted so far.
    static std::size_t Derivations();

    // The headers for one body sent at bankTime; nullopt while no index is
    // set. The private key is decrypted once per index and machine
    // information and kept only in memory until the index changes. Throws
    // Failure kClientCertUnusable when the index cannot be used.
    static std::optional<SignatureHeaders> Sign(const std::string& body, const std::string& machineInfo,
                                                std::int64_t bankTime);
};

// The SM4 key of the stored private key: the OR-fold of the halves of the
// SM3 digest of the machine information.
std::string PrivateKeyKey(const std::string& machineInfo);

// The bytes X-Qn-Sign covers.
std::string SignedBytes(const std::string& time, const std::string& nonce, const std::string& body);

}  // namespace safecom
