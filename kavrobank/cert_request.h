#pragma once
// The PKCS#10 request the bank issues the cloud certificate from.

#include <string>

namespace kavro {

// A request for the private key's public half with the subject of the name
// text, signed with SM2/SM3 and checked before it is handed back. A result
// code of the library; the PEM is set only on success.
int MakeCertRequest(const char* publicKeyPem, const char* privateKeyPem, const char* dn, std::string& requestPem);

}  // namespace kavro
