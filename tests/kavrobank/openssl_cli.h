#pragma once
// Independent checks of SM2 work with the openssl command line tool: what a
// bank's CA or a peer built on libcrypto would accept, without this project's
// code. Every file it writes is removed again.

#include <string>
#include <vector>

namespace openssl_cli {

// The standard's default SM2 identifier, as the tool is told it.
inline constexpr const char* kStandardId = "1234567812345678";

// Files in the test's temporary folder, removed when this goes.
class TempFiles {
public:
    TempFiles() = default;
    TempFiles(const TempFiles&) = delete;
    TempFiles& operator=(const TempFiles&) = delete;
    ~TempFiles();
    // Writes the bytes to a new file and gives its path.
    std::string Write(const std::string& name, const std::string& bytes);
    // A path for the tool to write to, removed with the rest.
    std::string Path(const std::string& name);

private:
    std::vector<std::string> paths_;
};

// Runs "openssl" with the arguments (none may hold a quote) and gives what it
// wrote to stdout and stderr; its exit status is not trusted.
std::string Run(const std::string& arguments);

// "openssl req -verify" of a PEM request with that identifier: true only when
// the tool prints "verify OK" (it exits 0 on failure too).
bool RequestVerifies(const std::string& requestPem, const std::string& distinguishingId);

// "openssl pkeyutl -verify -rawin -digest sm3" of a DER signature over the
// data under a PEM public key, with that identifier.
bool SignatureVerifies(const std::string& publicKeyPem, const std::string& data, const std::string& signatureDer,
                       const std::string& distinguishingId);

// The r||s form of a signature as DER, for the tool.
std::string RsToDer(const std::string& rs);

// The lower-case hex SM3 digest of the data, by "openssl dgst".
std::string Sm3Hex(const std::string& data);

// What "openssl asn1parse" finds in a PKCS#7 PEM: the DER of the first signer's
// signed attributes re-tagged as the SET they are signed as, the signature,
// and the messageDigest attribute in hex.
struct SignerInfoParts {
    std::string signedAttributesAsSet;
    std::string signatureDer;
    std::string messageDigestHex;
};
bool ParseSignerInfo(const std::string& pkcs7Pem, SignerInfoParts& parts);

}  // namespace openssl_cli
