#pragma once
// A cloud certificate the bank issues to a key pair made here, and the
// client signature a request carries with it, made with libcrypto directly.

#include <openssl/evp.h>

#include <string>

#include "kavrobank/sm2_keys.h"
#include "tests/banksim/bank_client.h"

namespace qnbench {

struct CloudCertificate {
    std::string index;              // as the sign-on window hands it to the channel
    std::string certificateBase64;  // X-Qn-Cert
    kavro::EvpPkeyPtr key;
};

// Downloads one with that organisation's download code (each code serves
// once) through that client; throws std::runtime_error.
CloudCertificate DownloadCloudCertificate(banksim_test::BankClient& client, const std::string& orgNo = "91110000MA00DEMO01",
                                          const std::string& downCode = "20240001");

// SM2 with SM3 and the default identifier over the body, in Base64 (X-Qn-Sign);
// throws std::runtime_error.
std::string SignDirectly(EVP_PKEY* key, const std::string& body);

}  // namespace qnbench
