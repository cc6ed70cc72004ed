#pragma once
// SM2 signatures of the whole system: SM3 with the standard's default
// distinguishing identifier, which a bank's CA and every peer use. libcrypto
// 3.0 would otherwise use an empty identifier. Requests, client signatures,
// PKCS#7 signer infos and the raw signature type all go through here.

#include <openssl/x509.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace kavro {

inline constexpr std::string_view kSm2DefaultId = "1234567812345678";
// Each half of the r||s form of a signature.
inline constexpr std::size_t kSm2CoordinateSize = 32;

// SM2 signature (DER) with SM3 and kSm2DefaultId over the data.
bool Sm2Sign(EVP_PKEY* key, std::string_view data, std::string& signatureDer);
// Whether the DER signature is the SM2 signature of the data under that key.
bool Sm2Verify(EVP_PKEY* key, std::string_view data, std::string_view signatureDer);

// The 64-byte r||s form of a DER signature (each half left-padded with
// zeros), and back. False for a text that is not such a signature.
bool Sm2SignatureToRs(std::string_view signatureDer, std::string& rs);
bool Sm2SignatureFromRs(std::string_view rs, std::string& signatureDer);

// A certificate request signed, and checked, with SM3 and kSm2DefaultId.
bool SignCertRequest(X509_REQ* request, EVP_PKEY* key);
bool VerifyCertRequest(X509_REQ* request, EVP_PKEY* key);

}  // namespace kavro
