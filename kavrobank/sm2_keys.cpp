// The text forms of the key pair are those of libcrypto's EC_KEY writers,
// deprecated since libcrypto 3.0 but still the ones that give them; this file
// is the only place that uses them.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "kavrobank/sm2_keys.h"

#include "kavrobank/kavrobank_api.h"

#include <openssl/ec.h>
#include <openssl/pem.h>

namespace kavro {

namespace {

using EcKeyPtr = std::unique_ptr<EC_KEY, OpenSslFree<EC_KEY_free>>;
using EcGroupPtr = std::unique_ptr<EC_GROUP, OpenSslFree<EC_GROUP_free>>;

// libcrypto 3.0 reads an SM2 key as a key of its own type, which its EC_KEY
// readers refuse; its generic readers take both kinds.
bool IsEcKey(const EVP_PKEY* key) { return key != nullptr && (EVP_PKEY_is_a(key, "SM2") || EVP_PKEY_is_a(key, "EC")); }

int Accept(EvpPkeyPtr read, EvpPkeyPtr& key) {
    if (!IsEcKey(read.get())) return kKeyUnusable;
    key = std::move(read);
    return kOk;
}

}  // namespace

int GenerateSm2KeyPair(std::string& publicKeyPem, std::string& privateKeyPem) {
    EcKeyPtr key(EC_KEY_new());
    if (!key) return kNoWorkingObject;
    EcGroupPtr group(EC_GROUP_new_by_curve_name(NID_sm2));
    if (!group) return kCurveUnavailable;
    if (EC_KEY_set_group(key.get(), group.get()) != 1) return kCurveNotAttached;
    if (EC_KEY_generate_key(key.get()) != 1) return kKeyUnusable;

    BioPtr privateStream = OutputStream();
    BioPtr publicStream = OutputStream();
    if (!privateStream || !publicStream) return kNoWorkingObject;
    if (PEM_write_bio_ECPrivateKey(privateStream.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_EC_PUBKEY(publicStream.get(), key.get()) != 1)
        return kNoWorkingObject;
    publicKeyPem = StreamText(publicStream.get());
    privateKeyPem = StreamText(privateStream.get());
    return kOk;
}

int ReadEcPublicKey(const char* pem, EvpPkeyPtr& key) {
    BioPtr stream = TextStream(pem);
    if (!stream) return kKeyUnusable;
    return Accept(EvpPkeyPtr(PEM_read_bio_PUBKEY(stream.get(), nullptr, nullptr, nullptr)), key);
}

int ReadEcPrivateKey(const char* pem, EvpPkeyPtr& key) {
    BioPtr stream = TextStream(pem);
    if (!stream) return kKeyUnusable;
    return Accept(EvpPkeyPtr(PEM_read_bio_PrivateKey(stream.get(), nullptr, NoPassword, nullptr)), key);
}

bool IsSm2Key(const EVP_PKEY* key) { return key != nullptr && EVP_PKEY_is_a(key, "SM2"); }

}  // namespace kavro
