#pragma once
// PKCS#7 SignedData with one SM2 signer, assembled from libcrypto's ASN.1
// types because libcrypto's own PKCS#7 and CMS signers refuse SM2 keys.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>
#include <string_view>

namespace kavro {

// Signs the bytes as given (no text canonicalisation) with the signer's key;
// the signer info names the certificate by issuer and serial and carries the
// content type, signing time and SM3 message digest as signed attributes,
// signed with SM2/SM3. The certificate goes along; the data is embedded
// unless detached. Written as "PKCS7" PEM. A result code of the library.
int SignedDataPem(std::string_view data, X509* certificate, EVP_PKEY* key, bool detached, std::string& pem);

}  // namespace kavro
