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
#include "ebank/list.h"
#include "tests/e2e/core_client.h"

namespace {

constexpr char kUser[] = "demo01";
constexpr char kPassword[] = "Demo1234";
constexpr char kCustomer[] = "C100001";
constexpr char kAccount[] = "6222020000000001";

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

std::string Message(std::initializer_list<std::pair<const char*, std::string>> fields) {
    ebank::EBStream message;
    for (const auto& [name, value] : fields) message.SetField(name, value);
    return message.ToString();
}

std::string BatchPayment() {
    ebank::EBStream request;
    request.SetField("action", "QNBATPAY");
    request.SetField("batchNo", "B20240001");
    ebank::List rows;
    rows.SetAttribute("name", "payList");
    ebank::Row row;
    row.SetField(ebank::Field("recAcct", "6222020000000002"));
    row.SetField(ebank::Field("recName", "样例制造有限公司"));
    row.SetField(ebank::Field("amount", "10.00"));
    rows.AddRow(row);
    request.AddList(rows);
    return request.ToString();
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

    auto main = std::make_unique<e2e::MainProgramSide>(bin);
    const e2e::CallResult started = core.InitCom();
    Report("QnInitCom", started.ok, OneLine(started.text));
    if (!started.ok) return 1;

    const std::string sealed = main->SealPassword(kPassword, root + "/SysData/");
    const e2e::CallResult login = core.Login(kUser, sealed, kCustomer);
    Report(std::string("QnLogin ") + kUser, login.ok,
           login.ok ? "QnGetbNeed=" + std::to_string(core.GetbNeed()) : OneLine(login.text));
    if (login.ok) {
        Transaction(core, "QNQRYBAL", Message({{"action", "QNQRYBAL"}, {"acctNo", kAccount}}), {"balance"});
        Transaction(core, "QNQRYDTL",
                    Message({{"action", "QNQRYDTL"}, {"acctNo", kAccount}, {"beginDate", "20240101"},
                             {"endDate", "20240131"}}),
                    {"beginDate", "endDate"});
        Transaction(core, "QNPAYMNT",
                    Message({{"action", "QNPAYMNT"}, {"payAcct", kAccount}, {"recAcct", "6222020000000002"},
                             {"recName", "示范贸易有限公司"}, {"amount", "100.00"}}),
                    {"transNo"});
        Transaction(core, "QNBATPAY", BatchPayment(), {"transNo"});
        const e2e::CallResult logout = core.Logout(kUser);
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
        std::fprintf(stderr, "demo failed: %s\n", failure.what());
        return 1;
    }
}
