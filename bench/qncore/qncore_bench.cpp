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

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "banksim/testing/banksim_process.h"
#include "bench/common/interleaved_comparison.h"
#include "ebank/ebstream.h"
#include "kavrobank/cert_request.h"
#include "kavrobank/sm2_keys.h"
#include "kavrobank/sm2_signature.h"
#include "kavrobank/sm_algorithms.h"
#include "tests/banksim/bank_client.h"
#include "tests/e2e/core_client.h"
#include "tests/e2e/demo_messages.h"
#include "tests/e2e/staged_tree.h"

namespace {

constexpr int kCallerCounts[] = {1, 8, 32, 128};
constexpr int kMostCallers = 128;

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
std::string SignDirectly(EVP_PKEY* key, const std::string& body) {
    std::string der;
    if (!kavro::Sm2Sign(key, body, der)) Fail("cannot sign");
    return kavro::Base64Encode(der);
}

struct Setting {
    std::unique_ptr<banksim::harness::BanksimProcess> bank;
    std::unique_ptr<e2e::StagedTree> tree;
    std::unique_ptr<e2e::CoreLibrary> core;
    std::unique_ptr<e2e::MainProgramSide> main;
    std::vector<std::unique_ptr<banksim_test::BankClient>> clients;
    std::string coreRequest;
    std::string plainBody;  // the same message in GBK
};

void Prepare(Setting& setting) {
    banksim::harness::BanksimConfig config;
    config.extraArguments = {"--threads", "600"};  // a kept connection holds a thread
    setting.bank = std::make_unique<banksim::harness::BanksimProcess>(config);
    if (!setting.bank->Start()) Fail(setting.bank->LastError());
    setting.tree = std::make_unique<e2e::StagedTree>();
    setting.tree->SetSysConfig("APPLICATION.COMM", "HOST0", setting.bank->Host0());
    setting.core = std::make_unique<e2e::CoreLibrary>(setting.tree->CoreLibrary());
    if (!setting.core->Bound()) Fail(setting.core->LoadError());
    setting.main = std::make_unique<e2e::MainProgramSide>(setting.tree->Bin());
    const e2e::CallResult started = setting.core->InitCom();
    if (!started.ok) Fail("QnInitCom: " + started.text);
    const std::string sealed = setting.main->SealPassword(e2e::kPassword, setting.tree->SysData());
    const e2e::CallResult login = setting.core->Login(e2e::kUser, sealed, e2e::kCustomer);
    if (!login.ok) Fail("QnLogin: " + login.text);
    setting.coreRequest = e2e::BalanceQuery();

    // The plain road: one session of its own, one kept connection per caller.
    auto first = std::make_unique<banksim_test::BankClient>(*setting.bank);
    const banksim_test::HttpReply plainLogin =
        banksim_test::Login(*first, e2e::kUser, e2e::kCustomer, e2e::kPassword);
    if (plainLogin.Status() != "AAAAAAA") Fail("plain login: " + plainLogin.Status());
    ebank::EBStream plainRequest(setting.coreRequest);
    plainRequest.SetEncoding("GBK");
    setting.plainBody = banksim_test::GbkBytes(plainRequest);
    const std::string session = first->session;
    setting.clients.push_back(std::move(first));
    while (static_cast<int>(setting.clients.size()) < kMostCallers) {
        setting.clients.push_back(std::make_unique<banksim_test::BankClient>(*setting.bank));
        setting.clients.back()->session = session;
    }
}

bool PlainPost(Setting& setting, int caller, const std::map<std::string, std::string>& headers = {}) {
    const banksim_test::HttpReply reply =
        setting.clients[static_cast<std::size_t>(caller)]->SendBytes("QNQRYBAL", setting.plainBody,
                                                                      "text/xml; charset=GBK", headers);
    return reply.httpStatus == 200 && reply.Status() == "AAAAAAA";
}

bool CoreTrans(Setting& setting) {
    const e2e::CallResult result = setting.core->Trans(setting.coreRequest);
    return result.ok && result.text.find("AAAAAAA") != std::string::npos;
}

void ComparePoints(const char* road, int callsPerRoad, const qnbench::Call& base, const qnbench::Call& viaCore) {
    for (const int callers : kCallerCounts) {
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
        Setting setting;
        Prepare(setting);
        ComparePoints(
            "core", callsPerRoad, [&](int caller) { return PlainPost(setting, caller); },
            [&](int) { return CoreTrans(setting); });

        const CloudCertificate certificate = DownloadCloudCertificate(*setting.clients.front());
        setting.main->SetCertIndex(certificate.index);
        ComparePoints(
            "core-signed", callsPerRoad,
            [&](int caller) {
                return PlainPost(setting, caller,
                                 {{"X-Qn-Cert", certificate.certificateBase64},
                                  {"X-Qn-Sign", SignDirectly(certificate.key.get(), setting.plainBody)}});
            },
            [&](int) { return CoreTrans(setting); });
        if (setting.bank->Stats()["last.signature"] != "valid") Fail("the bank did not see valid signatures");

        setting.core->ReleaseCom();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_qncore: %s\n", failure.what());
        return 1;
    }
    return 0;
}
