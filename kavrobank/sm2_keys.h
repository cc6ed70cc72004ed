#pragma once
// SM2 key pairs in the text forms the main program stores and sends: the EC
// private key structure ("EC PRIVATE KEY" PEM, not encrypted) and the
// SubjectPublicKeyInfo ("PUBLIC KEY" PEM).

#include "kavrobank/openssl_handles.h"

#include <string>

namespace kavro {

// A fresh key pair on the SM2 curve. A result code of the library.
int GenerateSm2KeyPair(std::string& publicKeyPem, std::string& privateKeyPem);

// Reads an EC public key PEM. kOk or kKeyUnusable.
int ReadEcPublicKey(const char* pem, EvpPkeyPtr& key);

// Reads an EC private key PEM (the EC structure or PKCS#8, not encrypted).
// kOk or kKeyUnusable.
int ReadEcPrivateKey(const char* pem, EvpPkeyPtr& key);

// True for a key of the SM2 curve, whose signatures are SM2 signatures.
bool IsSm2Key(const EVP_PKEY* key);

}  // namespace kavro
