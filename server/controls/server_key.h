#pragma once
// The bank's public key as the password control receives it: an SM2 public
// key (crypto mode 0) or an RSA certificate (mode 1).

#include <openssl/evp.h>

#include <memory>
#include <string_view>

#include "server/controls/crypto_primitives.h"
#include "server/controls/password_cipher.h"

namespace controls {

class ServerKey {
public:
    // Throws CipherError: ET17402 for an unknown mode, ET17401 for a text
    // that holds no key of the mode's kind.
    static std::unique_ptr<ServerKey> Read(int mode, std::string_view keyText);

    CryptoMode Mode() const { return mode_; }
    // Throws ET17405 when the wrap fails.
    Bytes Wrap(std::string_view block) const;

private:
    ServerKey(CryptoMode mode, EVP_PKEY* key) : mode_(mode), key_(key, &EVP_PKEY_free) {}

    CryptoMode mode_;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

}  // namespace controls
