#pragma once
// The client signature: X-Qn-Cert holds the certificate (Base64 DER), X-Qn-Sign
// the SM2 signature (SM3, user id "1234567812345678", DER, Base64) of the
// body bytes as they arrived.

#include <string>
#include <string_view>
#include <vector>

#include "banksim/bank_identity.h"

namespace banksim {

enum class SignatureState {
    Absent,     // neither header
    Valid,
    Invalid,    // malformed, one header only, or the signature does not verify
    Untrusted,  // the certificate does not chain to BankCA or is not valid now
    Foreign,    // a valid signature, but not with the certificate the bank issued to this user
};

const char* SignatureStateName(SignatureState state);

SignatureState CheckClientSignature(const BankIdentity& identity, std::string_view certificateBase64,
                                    std::string_view signatureBase64, std::string_view body);

// Whether the certificate's serial number is one of the certificate numbers
// (hex) the bank holds for the user.
bool IsOneOfTheCertificates(std::string_view certificateBase64, const std::vector<std::string>& certificateNumbers);

}  // namespace banksim
