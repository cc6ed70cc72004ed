// The core library's host in its demo mode: loads libQnCore.so from an
// installation tree, starts the channel, signs the demo operator on, runs
// each demo transaction once, signs off, releases the channel and unloads
// the library, printing what each step gave.
//
//   qncore_host demo <installation root>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "ebank/ebstream.h"
#include "tests/e2e/core_client.h"
#include "tests/e2e/demo_messages.h"

namespace {

int gFailures = 0;

void Report(const std::string& step, bool ok, const std::string& detail) {
    std::printf("%-22s %s%s%s\n", step.c_str(), ok ? "ok" : "FAILED", detail.empty() ? "" : "  ", detail.c_str());
    std::fflush(stdout);
    if (!ok) ++gFailures;
}

std::string OneLine(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.replace(at, 2, " | ");
    }
    return text;
}

// A transaction and the fields of its reply worth showing.
void Transaction(e2e::CoreLibrary& core, const std::string& action, const std::string& request,
                 std::initializer_list<const char*> shown) {
    const e2e::CallResult result = core.Trans(request);
    if (!result.ok) return Report(action, false, OneLine(result.text));
    const ebank::EBStream reply(result.text);
    std::string detail = reply.GetValue("status") + " " + reply.GetValue("statusText");
    for (const char* field : shown) detail += std::string("  ") + field + "=" + reply.GetValue(field);
    Report(action, reply.GetValue("status") == "AAAAAAA", detail);
}

int Demo(const std::string& root) {
    const std::string bin = root + "/Bin/";
    e2e::CoreLibrary core(bin + "libQnCore.so");
    Report("load libQnCore.so", core.Bound(), core.Bound() ? bin + "libQnCore.so" : core.LoadError());
    if (!core.Bound()) return 1;

    // The channel first: after a start-up that stopped early its code says
    // why, and the components the main program's side needs may be missing.
    const e2e::CallResult started = core.InitCom();
    Report("QnInitCom", started.ok, OneLine(started.text));
    if (!started.ok) return 1;
    auto main = std::make_unique<e2e::MainProgramSide>(bin);

    const std::string sealed = main->SealPassword(e2e::kPassword, root + "/SysData/");
    const e2e::CallResult login = core.Login(e2e::kUser, sealed, e2e::kCustomer);
    Report(std::string("QnLogin ") + e2e::kUser, login.ok,
           login.ok ? "QnGetbNeed=" + std::to_string(core.GetbNeed()) : OneLine(login.text));
    if (login.ok) {
        Transaction(core, "QNQRYBAL", e2e::BalanceQuery(), {"balance"});
        Transaction(core, "QNQRYDTL", e2e::DetailQuery(), {"beginDate", "endDate"});
        Transaction(core, "QNPAYMNT", e2e::Payment(), {"transNo"});
        Transaction(core, "QNBATPAY", e2e::BatchPayment(), {"transNo"});
        const e2e::CallResult logout = core.Logout(e2e::kUser);
        Report("QnLogout", logout.ok, OneLine(logout.text));
    }
    core.ReleaseCom();
    Report("QnReleaseCom", true, "");
    main.reset();
    const bool unloaded = core.Unload();
    Report("unload", unloaded, "");
    return gFailures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "demo") {
        std::fprintf(stderr, "usage: %s demo <installation root>\n", argv[0]);
        return 2;
    }
    try {
        return Demo(argv[2]);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "demo failed: %s\n", OneLine(failure.what()).c_str());
        return 1;
    }
}
