#pragma once
// Signing data with an SM2 key, from a PFX file or from PEM texts.
//   type 0: PKCS#7 SignedData with the data inside, as PEM
//   type 1: detached PKCS#7 SignedData, as PEM
//   type 2: Base64 of the 64-byte r||s of the SM2 signature of the data (SM3, default identifier)

#include <string>
#include <string_view>

namespace kavro {

// Result codes of the library; the signature is set only on success.
int SignWithPfx(int type, std::string_view data, const char* pfxPath, const char* pfxPassword,
                std::string& signature);
int SignWithPem(int type, std::string_view data, const char* certificatePem, const char* privateKeyPem,
                std::string& signature);

}  // namespace kavro
