/*
 * Has the bank certify a freshly made SM2 key pair and signs request bodies with the private key.
 * DownloadCloudCertificate returns the certificate in two forms, with the key both encrypted and
 * opened; SignDirectly needs only the opened key and the one-line certificate. Failures these
 * functions detect leave as std::runtime_error through Fail.
 */
#include "bench/common/cloud_certificate.h"

#include <openssl/rand.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "kavrobank/cert_request.h"
#include "kavrobank/sm2_signature.h"
#include "kavrobank/sm_algorithms.h"
#include "platform/pem_text.h"
#include "tests/e2e/core_client.h"

namespace qnbench {

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// Base64 from a PEM body is broken into lines, and a header value must stay on one.
std::string WithoutLineBreaks(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }), text.end());
    return text;
}

}  // namespace

CloudCertificate DownloadCloudCertificate(banksim_test::BankClient& client, const std::string& orgNo,
                                          const std::string& downCode) {
    std::string publicPem, privatePem, requestPem;
    // These calls report success as 0, unlike the bool results of Sm4EncryptEcb and Sm2Sign below.
    if (kavro::GenerateSm2KeyPair(publicPem, privatePem) != 0 ||
        kavro::MakeCertRequest(publicPem.c_str(), privatePem.c_str(), "CN=ECSERVER", requestPem) != 0) {
        Fail("cannot make a certificate request");
    }
    const banksim_test::HttpReply issued = client.Send(
        "ESCERMNG", banksim_test::Message({{"action", "ESCERMNG"},
                                           {"ORGNO", orgNo},
                                           {"DOWNCODE", downCode},
                                           {"PKCS10", platform::PemBody(requestPem)}}));
    if (issued.Status() != "AAAAAAA") Fail("ESCERMNG: " + issued.Status());
    const std::string certificateBody = issued.Message().GetValue("SIGNCERTPEM");

    CloudCertificate made;
    std::string encryptedKey;
    // Stored as the certificate window stores it: under the fold of the SM3
    // digest of the machine information.
    const std::string storageKey = kavro::FoldKeyHalves(kavro::Sm3Digest(e2e::kMachineInfo));
    if (!kavro::Sm4EncryptEcb(privatePem, storageKey, encryptedKey)) {
        Fail("cannot encrypt the private key");
    }
    // Certificate and encrypted key are joined by '|'. The END line follows the body directly, so
    // the line break before it has to come from the body itself.
    made.index = "-----BEGIN CERTIFICATE-----\n" + certificateBody + "-----END CERTIFICATE-----\n|" + encryptedKey;
    made.certificateBase64 = WithoutLineBreaks(certificateBody);
    // Opened from the plain PEM text, so signing never has to decrypt the key held in `index`.
    if (kavro::ReadEcPrivateKey(privatePem.c_str(), made.key) != 0) Fail("cannot read the private key");
    return made;
}

// `body` must be the very bytes that are posted, since the signature covers them. Call it anew
// shortly before each request: the bank refuses a nonce it has seen (ED00013) and a time more than
// 300 s from its own (ED00014).
std::vector<std::string> SignDirectly(const CloudCertificate& certificate, const std::string& body) {
    unsigned char random[16];
    if (RAND_bytes(random, sizeof(random)) != 1) Fail("no random for the nonce");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string nonce;
    for (const unsigned char byte : random) {
        // High half first: the byte 0xa7 becomes "a7", and 16 bytes give 32 digits.
        nonce += kHex[byte >> 4];
        nonce += kHex[byte & 0x0f];
    }
    const std::string time = std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string der;
    // The signed text uses the same time and nonce strings that go into the headers; writing
    // either one differently there would break verification.
    if (!kavro::Sm2Sign(certificate.key.get(), time + "\n" + nonce + "\n" + body, der)) Fail("cannot sign");
    return {"X-Qn-Cert: " + certificate.certificateBase64, "X-Qn-Nonce: " + nonce, "X-Qn-Time: " + time,
            "X-Qn-Sign: " + kavro::Base64Encode(der)};
}

}  // namespace qnbench
