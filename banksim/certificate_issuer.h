#pragma once
// Issues a cloud certificate from the demo CA for the SM2 public key of a
// PKCS#10 request. The subject comes from the bank's own record of the
// download code, not from the request.

#include <string>
#include <string_view>

#include "banksim/bank_identity.h"

namespace banksim {

struct IssuedCertificate {
    std::string base64Body;  // Base64 of the DER, in 64-character lines ending in "\n"
    std::string serialHex;   // upper-case hex, the certificate number
    std::string beginDate;   // yyyymmdd
    std::string endDate;     // yyyymmdd
};

enum class IssueResult { Issued, BadRequest, Failed };

// The request is the Base64 body of its PEM form (line breaks allowed). It
// must carry an SM2 key and a signature that verifies with that key. The
// subject is a text such as "C=CN,O=Bank,CN=name": pieces separated by ","
// and each a key, "=" and a UTF-8 value.
IssueResult IssueCloudCertificate(const BankIdentity& identity, std::string_view requestBase64,
                                  const std::string& subject, int validDays, IssuedCertificate& issued);

// The subject text as a name object; null when a piece is not key=value or
// names an unknown key.
kavro::X509NamePtr ParseSubject(const std::string& subject);

}  // namespace banksim
