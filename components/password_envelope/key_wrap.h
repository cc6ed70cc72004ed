#pragma once
// The public-key wrap of the key block K || Rs and its inverse. Crypto mode 0
// is SM2 encryption (SM3, ciphertext in its ASN.1 form), mode 1 RSA-OAEP with
// SHA-256 for both the hash and MGF1. The control wraps with the bank's
// public key; the bank unwraps with its private key.

#include <openssl/evp.h>

#include <string_view>

#include "components/password_envelope/crypto_primitives.h"

namespace envelope {

enum class CryptoMode { Sm2 = 0, Rsa = 1 };

// False when the key does not suit the mode or the operation fails.
bool WrapKeyBlock(CryptoMode mode, EVP_PKEY* publicKey, std::string_view block, Bytes& wrapped);
bool UnwrapKeyBlock(CryptoMode mode, EVP_PKEY* privateKey, std::string_view wrapped, Bytes& block);

// Whether the key is of the mode's kind (an SM2 key, an RSA key).
bool KeySuitsMode(CryptoMode mode, const EVP_PKEY* key);

}  // namespace envelope
