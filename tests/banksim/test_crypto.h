#pragma once
// Client-side certificate work for the tests: SM2 keys, certificate
// requests, signatures, and the certificates banksim hands out.

#include <string>

#include "kavrobank/openssl_handles.h"

namespace banksim_test {

kavro::EvpPkeyPtr MakeSm2Key();
kavro::EvpPkeyPtr MakeRsaKey();
// The Base64 body of a PKCS#10 request's PEM form, with line breaks; SM2
// requests are signed with the standard identifier.
std::string RequestBody(EVP_PKEY* key, const std::string& commonName);
// The same signed with libcrypto 3.0's empty identifier.
std::string EmptyIdRequestBody(EVP_PKEY* key, const std::string& commonName);
// A request made by the openssl tool for a fresh SM2 key, with the standard identifier.
std::string ToolRequestBody(const std::string& commonName);
// The DER SM2 signature with SM3 and the default user id.
std::string SignSm2(EVP_PKEY* key, const std::string& data);
// The same with libcrypto 3.0's empty identifier.
std::string SignSm2EmptyId(EVP_PKEY* key, const std::string& data);
// A certificate from the Base64 body banksim sends ("SIGNCERTPEM").
kavro::X509Ptr CertificateFromBody(const std::string& base64Body);
// The Base64 DER of a certificate, as X-Qn-Cert carries it.
std::string CertificateHeader(X509* certificate);
// A self-signed SM2 certificate that no bank issued.
kavro::X509Ptr SelfSignedCertificate(EVP_PKEY* key);
std::string SubjectOneLine(X509* certificate);

}  // namespace banksim_test
