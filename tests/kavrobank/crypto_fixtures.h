#pragma once
// Small libcrypto helpers the tests use to check the library's outputs from
// outside: parsing, certificates and PFX files to sign with, raw SM4.

#include "kavrobank/openssl_handles.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavro_test {

std::string Hex(std::string_view bytes);
std::string Unhex(std::string_view hex);

kavro::EvpPkeyPtr ParsePrivateKey(const std::string& pem);
kavro::EvpPkeyPtr ParsePublicKey(const std::string& pem);
kavro::X509Ptr ParseCertificate(const std::string& pem);

// The uncompressed public point of a key.
std::string PublicPoint(const EVP_PKEY* key);

using NameEntries = std::vector<std::pair<std::string, std::string>>;

// A self-signed certificate of the key with that subject (entries in order,
// UTF8String values), signed with SM3; PEM.
std::string SelfSignedCertificate(const std::string& privateKeyPem, const NameEntries& subject);

// The entries of a name as (short name, value bytes, ASN.1 string type).
struct NameEntry {
    std::string key;
    std::string value;
    int type;
    bool operator==(const NameEntry&) const = default;
};
std::vector<NameEntry> EntriesOf(const X509_NAME* name);

// Writes a PKCS#12 file with the key and certificate under the password.
void WritePfx(const std::string& path, const std::string& privateKeyPem, const std::string& certificatePem,
              const char* password);

// SM4-ECB of whole blocks, without any padding.
std::string Sm4EcbRaw(bool encrypt, std::string_view data, std::string_view key);

// An EC private key text whose public-key field is taken from another key,
// so that what it signs does not verify under the public key it carries.
std::string WithForeignPublicKey(const std::string& privateKeyPem, const std::string& otherPrivateKeyPem);

// A P-256 private key, as a key of another curve.
std::string P256PrivateKeyPem();

// A file name in the test's temporary folder, unique to this process.
std::string TempPath(const std::string& name);

}  // namespace kavro_test
