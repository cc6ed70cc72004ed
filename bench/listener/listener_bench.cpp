// The main program's listener on the road from the company's software to the
// bank: POSTs of a balance query to the listener, in front of the real core
// of a staged tree signed on to banksim, beside plain HTTPS POSTs of the same
// message to banksim, from 1, 8, 32 and 128 kept-alive connections at once.
// Both day logs (the main program's and the core's) are on as shipped.

#include <curl/curl.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "banksim/testing/banksim_process.h"
#include "bench/common/interleaved_comparison.h"
#include "ebank/ebstream.h"
#include "intf/Cryptintf.h"
#include "intf/Errorintf.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "platform/text_codec.h"
#include "server/Qncom.h"
#include "server/Qnhttpreq.h"
#include "server/Qnlistener.h"
#include "server/Qnlistener_settings.h"
#include "server/Qnrequesthandler.h"
#include "server/Qnsettings.h"
#include "tests/banksim/bank_client.h"
#include "tests/e2e/core_client.h"
#include "tests/e2e/demo_messages.h"
#include "tests/e2e/staged_tree.h"

namespace {

constexpr int kCallerCounts[] = {1, 8, 32, 128};
constexpr int kMostCallers = 128;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

// One kept-alive HTTP connection of the company's software to the listener.
class ListenerClient {
public:
    explicit ListenerClient(int port) : curl_(curl_easy_init()), url_("http://127.0.0.1:" + std::to_string(port) + "/") {
        if (curl_ == nullptr) Fail("curl_easy_init");
        headers_ = curl_slist_append(nullptr, "Content-Type: text/xml");
        curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply_);
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, 120000L);
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    }
    ~ListenerClient() {
        curl_slist_free_all(headers_);
        curl_easy_cleanup(curl_);
    }
    ListenerClient(const ListenerClient&) = delete;
    ListenerClient& operator=(const ListenerClient&) = delete;

    // The reply body; "" when the request failed.
    const std::string& Post(const std::string& body) {
        reply_.clear();
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        long status = 0;
        if (curl_easy_perform(curl_) != CURLE_OK ||
            curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
            reply_.clear();
        }
        return reply_;
    }

private:
    CURL* curl_;
    curl_slist* headers_ = nullptr;
    std::string url_;
    std::string reply_;
};

// The main program around the real core, as tests/server's end-to-end run
// sets it up.
struct Setting {
    std::unique_ptr<banksim::harness::BanksimProcess> bank;
    std::unique_ptr<e2e::StagedTree> tree;
    std::unique_ptr<e2e::CoreLibrary> core;
    std::unique_ptr<e2e::MainProgramSide> main;
    std::unique_ptr<ErrorIntf> errors;
    std::unique_ptr<CryptIntf> crypt;
    std::unique_ptr<TQnCom> com;
    std::unique_ptr<TQnHttpReq> processor;
    std::unique_ptr<TQnRequestHandler> handler;
    std::unique_ptr<TQnListener> listener;
    std::vector<std::unique_ptr<ListenerClient>> listenerClients;
    std::vector<std::unique_ptr<banksim_test::BankClient>> bankClients;
    std::string listenerBody;  // the company's request in GBK
    std::string bankBody;      // the same message as the core sends it, in GBK

    ~Setting() {
        listenerClients.clear();
        if (listener) listener->Stop();
        if (com) {
            com->Logout();
            com->ReleaseCoreLibrary();
        }
        gErrorIntf = nullptr;
        gCryptIntf = nullptr;
        gLogFolder.clear();
    }
};

void Prepare(Setting& s) {
    banksim::harness::BanksimConfig config;
    config.extraArguments = {"--threads", "600"};  // a kept connection holds a thread
    s.bank = std::make_unique<banksim::harness::BanksimProcess>(config);
    if (!s.bank->Start()) Fail(s.bank->LastError());
    s.tree = std::make_unique<e2e::StagedTree>();
    s.tree->SetSysConfig("APPLICATION.COMM", "HOST0", s.bank->Host0());
    s.core = std::make_unique<e2e::CoreLibrary>(s.tree->CoreLibrary());
    if (!s.core->Bound()) Fail(s.core->LoadError());
    s.main = std::make_unique<e2e::MainProgramSide>(s.tree->Bin());

    gLogFolder = s.tree->Root() + "log/";
    s.errors = std::make_unique<ErrorIntf>(gPubInfoIntf->GetHandle("HANDLE_ERROR"));
    s.errors->Init(gPubInfoIntf->Module());
    gErrorIntf = s.errors.get();
    s.crypt = std::make_unique<CryptIntf>(gPubInfoIntf->GetHandle("HANDLE_CRYPT"));
    gCryptIntf = s.crypt.get();

    s.com = std::make_unique<TQnCom>();
    if (!s.com->LoadCoreLibrary(s.tree->CoreLibrary())) Fail("cannot load the core");
    LoadConfig(*s.com);
    s.processor = std::make_unique<TQnHttpReq>(*s.com);
    s.handler = std::make_unique<TQnRequestHandler>(*s.processor, *s.com);
    s.listener = std::make_unique<TQnListener>(*s.handler);
    s.listener->SetBindAddress("127.0.0.1");
    s.listener->SetPort(0);
    std::string error;
    if (!s.listener->Start(error)) Fail("listener: " + error);

    // The sign-on window's part: channel, password control, login.
    s.com->InitCom(e2e::kMachineInfo);
    const std::string sealed = s.main->SealPassword(e2e::kPassword, s.tree->SysData());
    s.com->Login(e2e::kUser, sealed, e2e::kCustomer, "");
    if (!s.com->IsLoggedIn()) Fail("the sign-on failed");

    const std::string request = e2e::BalanceQuery();
    ebank::EBStream gbk(request);
    gbk.SetEncoding("GBK");
    s.listenerBody = banksim_test::GbkBytes(gbk);
    s.bankBody = s.listenerBody;

    auto first = std::make_unique<banksim_test::BankClient>(*s.bank);
    const banksim_test::HttpReply plainLogin = banksim_test::Login(*first, e2e::kUser, e2e::kCustomer, e2e::kPassword);
    if (plainLogin.Status() != "AAAAAAA") Fail("plain login: " + plainLogin.Status());
    const std::string session = first->session;
    s.bankClients.push_back(std::move(first));
    while (static_cast<int>(s.bankClients.size()) < kMostCallers) {
        s.bankClients.push_back(std::make_unique<banksim_test::BankClient>(*s.bank));
        s.bankClients.back()->session = session;
    }
    for (int i = 0; i < kMostCallers; ++i) s.listenerClients.push_back(std::make_unique<ListenerClient>(s.listener->Port()));
}

bool PlainPost(Setting& s, int caller) {
    const banksim_test::HttpReply reply =
        s.bankClients[static_cast<std::size_t>(caller)]->SendBytes("QNQRYBAL", s.bankBody);
    return reply.httpStatus == 200 && reply.Status() == "AAAAAAA";
}

bool ListenerPost(Setting& s, int caller) {
    const std::string& reply = s.listenerClients[static_cast<std::size_t>(caller)]->Post(s.listenerBody);
    return reply.find("AAAAAAA") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = qnbench::SmokeRun(argc, argv);
    try {
        Setting setting;
        Prepare(setting);
        for (const int callers : kCallerCounts) {
            qnbench::Plan plan;
            plan.callers = callers;
            plan.callsPerRoad = smoke ? 8 : 2048;
            const qnbench::Comparison c = qnbench::CompareInterleaved(
                plan, [&](int caller) { return PlainPost(setting, caller); },
                [&](int caller) { return ListenerPost(setting, caller); });
            std::fprintf(stderr, "listener callers=%d: plain %.0f/s p99 %.2f ms, listener %.0f/s p99 %.2f ms\n",
                         callers, c.base.CallsPerSecond(), c.base.PercentileMs(0.99), c.road.CallsPerSecond(),
                         c.road.PercentileMs(0.99));
            qnbench::PrintSummary({qnbench::Field("road", "listener"), qnbench::Field("callers", callers, 0),
                                   qnbench::Field("ratio", c.Ratio()),
                                   qnbench::Field("p99_added_ms", c.P99AddedMs())});
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_listener: %s\n", failure.what());
        return 1;
    }
    return 0;
}
