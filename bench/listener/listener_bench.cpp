// The main program's listener on the road from the company's software to the
// bank: POSTs of a balance query to the listener, in front of the real core
// of a staged tree signed on to banksim, beside plain HTTPS POSTs of the same
// message to banksim, from 1, 8, 32 and 128 kept-alive connections at once.
// Both day logs (the main program's and the core's) are on as shipped.

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common/bank_roads.h"
#include "bench/common/interleaved_comparison.h"
#include "bench/common/listener_client.h"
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

// The main program around the real core, as tests/server's end-to-end run
// sets it up.
struct Setting : qnbench::CoreOverBank {
    std::unique_ptr<ErrorIntf> errors;
    std::unique_ptr<CryptIntf> crypt;
    std::unique_ptr<TQnCom> com;
    std::unique_ptr<TQnHttpReq> processor;
    std::unique_ptr<TQnRequestHandler> handler;
    std::unique_ptr<TQnListener> listener;
    std::vector<std::unique_ptr<qnbench::ListenerClient>> listenerClients;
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
    for (int i = 0; i < qnbench::kMostCallers; ++i) s.listenerClients.push_back(std::make_unique<qnbench::ListenerClient>(s.listener->Port()));
}

bool ListenerPost(Setting& s, int caller) {
    const std::string& reply = s.listenerClients[static_cast<std::size_t>(caller)]->Post(s.listenerBody);
    return reply.find("AAAAAAA") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    const qnbench::RoadOptions options = qnbench::ParseRoadOptions(argc, argv, qnbench::kCallerCounts);
    try {
        Setting setting;
        Prepare(setting);
        for (const int callers : options.callers) {
            const qnbench::SteadyResult r = qnbench::CompareSteady(
                qnbench::PointPlan(callers, options.smoke),
                {{"plain", [&](int caller) { return setting.plain->Post(caller); }},
                 {"listener", [&](int caller) { return ListenerPost(setting, caller); }}});
            std::fprintf(stderr, "listener callers=%d: plain %.0f/s, listener %.0f/s (medians)\n", callers,
                         r.Rate(0).median, r.Rate(1).median);
            qnbench::PrintRoadLine("listener", callers, r, 1, 0);
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_listener: %s\n", failure.what());
        return 1;
    }
    return 0;
}
