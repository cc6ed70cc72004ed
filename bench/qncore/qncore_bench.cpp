// The core library's overhead on the main road: QnTrans of a balance query
// against banksim, beside plain HTTPS POSTs of the same message to banksim,
// from 1, 8, 32 and 128 callers at once, with the core's day log as the
// installation ships it. Then the same with a cloud certificate's client
// signature on every request, beside plain POSTs that carry a signature made
// with libcrypto directly.
//
// The core starts once and stays warm: both roads of every point run in
// alternating rounds against the same signed-on core.

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/common/bank_roads.h"
#include "bench/common/interleaved_comparison.h"
#include "ebank/ebstream.h"
#include "kavrobank/cert_request.h"
#include "kavrobank/sm2_keys.h"
#include "kavrobank/sm2_signature.h"
#include "kavrobank/sm_algorithms.h"
#include "tests/banksim/bank_client.h"
#include "tests/e2e/demo_messages.h"

namespace {

// Thrown, so that banksim and the staged tree are taken down on the way out.
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// The certificate and key of a cloud certificate the bank issued.
struct CloudCertificate {
    std::string index;              // as the sign-on window hands it to the channel
    std::string certificateBase64;  // X-Qn-Cert
    kavro::EvpPkeyPtr key;
};

// The Base64 lines of a PEM text, without its first and last line.
std::string PemBody(const std::string& pem) {
    std::string body;
    std::istringstream lines(pem);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("-----", 0) != 0) body += line + "\n";
    }
    return body;
}

std::string WithoutLineBreaks(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }), text.end());
    return text;
}

CloudCertificate DownloadCloudCertificate(banksim_test::BankClient& client) {
    std::string publicPem, privatePem, requestPem;
    if (kavro::GenerateSm2KeyPair(publicPem, privatePem) != 0 ||
        kavro::MakeCertRequest(publicPem.c_str(), privatePem.c_str(), "CN=ECSERVER", requestPem) != 0) {
        Fail("cannot make a certificate request");
    }
    const banksim_test::HttpReply issued = client.Send(
        "ESCERMNG", banksim_test::Message({{"action", "ESCERMNG"},
                                           {"ORGNO", "91110000MA00DEMO01"},
                                           {"DOWNCODE", "20240001"},
                                           {"PKCS10", PemBody(requestPem)}}));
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
    made.index = "-----BEGIN CERTIFICATE-----\n" + certificateBody + "-----END CERTIFICATE-----\n|" + encryptedKey;
    made.certificateBase64 = WithoutLineBreaks(certificateBody);
    if (kavro::ReadEcPrivateKey(privatePem.c_str(), made.key) != 0) Fail("cannot read the private key");
    return made;
}

// The plain road's signature: SM2 with SM3 and the default identifier, Base64.
// The headers of one signed request: a fresh nonce and the time under the signature.
std::map<std::string, std::string> SignDirectly(const CloudCertificate& certificate, const std::string& body) {
    unsigned char random[16];
    if (RAND_bytes(random, sizeof(random)) != 1) Fail("no random");
    std::string nonce;
    for (const unsigned char byte : random) {
        static constexpr char kHex[] = "0123456789abcdef";
        nonce += kHex[byte >> 4];
        nonce += kHex[byte & 0x0f];
    }
    const std::string time = std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string der;
    if (!kavro::Sm2Sign(certificate.key.get(), time + "\n" + nonce + "\n" + body, der)) Fail("cannot sign");
    return {{"X-Qn-Cert", certificate.certificateBase64},
            {"X-Qn-Nonce", nonce},
            {"X-Qn-Time", time},
            {"X-Qn-Sign", kavro::Base64Encode(der)}};
}

bool CoreTrans(e2e::CoreLibrary& core, const std::string& request) {
    const e2e::CallResult result = core.Trans(request);
    return result.ok && result.text.find("AAAAAAA") != std::string::npos;
}

void ComparePoints(const char* road, int callsPerRoad, const qnbench::Call& base, const qnbench::Call& viaCore) {
    for (const int callers : qnbench::kCallerCounts) {
        qnbench::Plan plan;
        plan.callers = callers;
        plan.callsPerRoad = callsPerRoad;
        const qnbench::Comparison c = qnbench::CompareInterleaved(plan, base, viaCore);
        std::fprintf(stderr, "%s callers=%d: plain %.0f/s p99 %.2f ms, core %.0f/s p99 %.2f ms\n", road, callers,
                     c.base.CallsPerSecond(), c.base.PercentileMs(0.99), c.road.CallsPerSecond(),
                     c.road.PercentileMs(0.99));
        qnbench::PrintSummary({qnbench::Field("road", road), qnbench::Field("callers", callers, 0),
                               qnbench::Field("ratio", c.Ratio()), qnbench::Field("p99_added_ms", c.P99AddedMs())});
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = qnbench::SmokeRun(argc, argv);
    const int callsPerRoad = smoke ? 8 : 2048;
    try {
        qnbench::CoreOverBank setting;
        setting.Start();
        const e2e::CallResult started = setting.core->InitCom();
        if (!started.ok) Fail("QnInitCom: " + started.text);
        const std::string sealed = setting.main->SealPassword(e2e::kPassword, setting.tree->SysData());
        const e2e::CallResult login = setting.core->Login(e2e::kUser, sealed, e2e::kCustomer);
        if (!login.ok) Fail("QnLogin: " + login.text);
        const std::string request = e2e::BalanceQuery();
        qnbench::PlainRoad plain(*setting.bank, request);

        ComparePoints(
            "core", callsPerRoad, [&](int caller) { return plain.Post(caller); },
            [&](int) { return CoreTrans(*setting.core, request); });

        const CloudCertificate certificate = DownloadCloudCertificate(plain.First());
        setting.main->SetCertIndex(certificate.index);
        ComparePoints(
            "core-signed", callsPerRoad,
            [&](int caller) {
                return plain.Post(caller, SignDirectly(certificate, plain.Body()));
            },
            [&](int) { return CoreTrans(*setting.core, request); });
        if (setting.bank->Stats()["last.signature"] != "valid") Fail("the bank did not see valid signatures");

        setting.core->ReleaseCom();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_qncore: %s\n", failure.what());
        return 1;
    }
    return 0;
}
