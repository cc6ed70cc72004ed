#pragma once
// The client signature: X-Qn-Cert holds the certificate (Base64 DER), X-Qn-Sign
// the SM2 signature (SM3, user id "1234567812345678", DER, Base64) of the
// body bytes as they arrived.

#include <string_view>

#include "banksim/bank_identity.h"

namespace banksim {

enum class SignatureState {
    Absent,     // neither header
    Valid,
    Invalid,    // malformed, one header only, or the signature does not verify
    Untrusted,  // the certificate does not chain to BankCA or is not valid now
};

const char* SignatureStateName(SignatureState state);

SignatureState CheckClientSignature(const BankIdentity& identity, std::string_view certificateBase64,
                                    std::string_view signatureBase64, std::string_view body);

// The SM2 verification itself, with the default user id.
bool VerifySm2Signature(EVP_PKEY* publicKey, std::string_view data, std::string_view signature);

}  // namespace banksim
