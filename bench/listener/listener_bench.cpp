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

#include "bench/common/bank_roads.h"
#include "bench/common/interleaved_comparison.h"
#include "intf/Cryptintf.h"
#include "intf/Errorintf.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "server/Qncom.h"
#include "server/Qnhttpreq.h"
#include "server/Qnlistener.h"
#include "server/Qnlistener_settings.h"
#include "server/Qnrequesthandler.h"
#include "server/Qnsettings.h"
#include "tests/e2e/demo_messages.h"

namespace {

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
struct Setting : qnbench::CoreOverBank {
    std::unique_ptr<ErrorIntf> errors;
    std::unique_ptr<CryptIntf> crypt;
    std::unique_ptr<TQnCom> com;
    std::unique_ptr<TQnHttpReq> processor;
    std::unique_ptr<TQnRequestHandler> handler;
    std::unique_ptr<TQnListener> listener;
    std::vector<std::unique_ptr<ListenerClient>> listenerClients;
    std::unique_ptr<qnbench::PlainRoad> plain;
    std::string listenerBody;  // the company's request in GBK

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
    s.Start();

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

    // The company's software posts the message as the core sends it, in GBK.
    s.plain = std::make_unique<qnbench::PlainRoad>(*s.bank, e2e::BalanceQuery());
    s.listenerBody = s.plain->Body();
    for (int i = 0; i < qnbench::kMostCallers; ++i) s.listenerClients.push_back(std::make_unique<ListenerClient>(s.listener->Port()));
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
        for (const int callers : qnbench::kCallerCounts) {
            qnbench::Plan plan;
            plan.callers = callers;
            plan.callsPerRoad = smoke ? 8 : 2048;
            const qnbench::Comparison c = qnbench::CompareInterleaved(
                plan, [&](int caller) { return setting.plain->Post(caller); },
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
