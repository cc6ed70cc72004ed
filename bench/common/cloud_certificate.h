#pragma once
// A cloud certificate the bank issues to a key pair made here, and the
// client signature a request carries with it, made with libcrypto directly.

#include <openssl/evp.h>

#include <string>
#include <vector>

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

// The headers of one request signed straight with libcrypto, as the bank
// takes them: the certificate, a fresh nonce, the time and SM2 (SM3, the
// default identifier) over time + "\n" + nonce + "\n" + body; throws
// std::runtime_error.
std::vector<std::string> SignDirectly(const CloudCertificate& certificate, const std::string& body);

}  // namespace qnbench
