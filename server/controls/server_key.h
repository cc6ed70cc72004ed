#pragma once
// The bank's public key as the password control receives it: an SM2 public
// key (crypto mode 0) or an RSA certificate (mode 1).

#include <openssl/evp.h>

#include <memory>
#include <string_view>

#include "components/password_envelope/crypto_primitives.h"
#include "components/password_envelope/key_wrap.h"

namespace controls {

class ServerKey {
public:
    // Throws CipherError: ET17402 for an unknown mode, ET17401 for a text
    // that holds no key of the mode's kind.
    static std::unique_ptr<ServerKey> Read(int mode, std::string_view keyText);

    envelope::CryptoMode Mode() const { return mode_; }
    // Throws ET17405 when the wrap fails.
    envelope::Bytes Wrap(std::string_view block) const;

private:
    ServerKey(envelope::CryptoMode mode, EVP_PKEY* key) : mode_(mode), key_(key, &EVP_PKEY_free) {}

    envelope::CryptoMode mode_;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

}  // namespace controls
