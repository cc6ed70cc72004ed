// The core library's overhead on the main road: QnTrans of a balance query
// against banksim, beside plain HTTPS POSTs of the same message to banksim,
// from 1, 8, 32 and 128 callers at once, with the core's day log as the
// installation ships it. Then the same with a cloud certificate's client
// signature on every request, beside plain POSTs that carry a signature made
// with libcrypto directly.
//
// The core starts once and stays warm: both roads of every point run as
// steady loops, in rotating order, against the same signed-on core.

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/common/bank_roads.h"
#include "bench/common/cloud_certificate.h"
#include "bench/common/interleaved_comparison.h"
#include "tests/banksim/bank_client.h"
#include "tests/e2e/demo_messages.h"

namespace {

// Thrown, so that banksim and the staged tree are taken down on the way out.
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

bool CoreTrans(e2e::CoreLibrary& core, const std::string& request) {
    const e2e::CallResult result = core.Trans(request);
    return result.ok && result.text.find("AAAAAAA") != std::string::npos;
}

void ComparePoints(const char* road, const qnbench::RoadOptions& options, const qnbench::Call& base,
                   const qnbench::Call& viaCore) {
    for (const int callers : options.callers) {
        const qnbench::SteadyResult r =
            qnbench::CompareSteady(qnbench::PointPlan(callers, options.smoke), {{"plain", base}, {road, viaCore}});
        std::fprintf(stderr, "%s callers=%d: plain %.0f/s p99 %.2f ms, core %.0f/s p99 %.2f ms (medians)\n", road,
                     callers, r.Rate(0).median, r.runs[0][0].PercentileMs(0.99), r.Rate(1).median,
                     r.runs[1][0].PercentileMs(0.99));
        qnbench::PrintRoadLine(road, callers, r, 1, 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const qnbench::RoadOptions options = qnbench::ParseRoadOptions(argc, argv, qnbench::kCallerCounts);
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
            "core", options, [&](int caller) { return plain.Post(caller); },
            [&](int) { return CoreTrans(*setting.core, request); });

        const qnbench::CloudCertificate certificate = qnbench::DownloadCloudCertificate(plain.First());
        setting.main->SetCertIndex(certificate.index);
        ComparePoints(
            "core-signed", options,
            [&](int caller) {
                return plain.Post(caller, qnbench::SignDirectly(certificate, plain.Body()));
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
