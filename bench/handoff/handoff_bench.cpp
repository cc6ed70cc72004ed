// The hand-off of a request to a pool worker and of its reply back, alone:
// workers whose job returns at once, the log off, 1 to 128 callers in
// steady loops of DispatchToWorker. The line gives the calls per second and
// the microseconds of wall time per call and caller:
//   handoff callers=N rate=CPS us_per_call=US spread=LO..HI

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/interleaved_comparison.h"
#include "core/Qnthreaddata.h"
#include "core/Qntrans.h"
#include "core/Qnworkerthread.h"

namespace {

class EchoHost : public TWorkerHost {
public:
    bool OpenChannel(std::string&) override { return true; }
    void CloseChannel() override {}
    bool Run(const std::string& request, std::string& text) override {
        text = request;
        return true;
    }
};

bool Dispatch(const std::string& request) {
    char* reply = nullptr;
    int length = 0;
    char errBuf[256] = {};
    const bool ok = DispatchToWorker(request.c_str(), &reply, &length, errBuf) == 1 &&
                    static_cast<std::size_t>(length) == request.size();
    if (reply != nullptr) FreeReplyBuffer(reply);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const qnbench::RoadOptions options = qnbench::ParseRoadOptions(argc, argv, {1, 8, 32, 128});
    // A balance query's size.
    const std::string request =
        "<?xml version=\"1.0\" encoding=\"GBK\"?><stream><action>QNQRYBAL</action><userName>operator01</userName>"
        "<acctNo>6222020200001234567</acctNo></stream>";
    try {
        EchoHost host;
        for (const int callers : options.callers) {
            auto manager = std::make_shared<TThreadManager>(host);
            manager->AddWorkers(callers);
            InstallThreadManager(manager);
            const qnbench::SteadyResult r = qnbench::CompareSteady(
                qnbench::PointPlan(callers, options.smoke), {{"handoff", [&](int) { return Dispatch(request); }}});
            ReleaseThreadManager();
            const qnbench::Spread rate = r.Rate(0);
            qnbench::PrintSummary({"handoff", qnbench::Field("callers", callers, 0), qnbench::Field("rate", rate.median, 0),
                                   qnbench::Field("us_per_call", rate.median > 0 ? callers * 1e6 / rate.median : 0, 1),
                                   qnbench::Field("spread", rate.Text(0))});
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_handoff: %s\n", failure.what());
        return 1;
    }
    return 0;
}
