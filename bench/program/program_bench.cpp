// The road the company's software really takes: QnServer as a process,
// offscreen, in a staged tree of its own, whose operator downloads a cloud
// certificate and signs on through the windows; every request it relays is
// signed with that certificate. It is driven over HTTP by 1, 8, 32 and 128
// kept-alive callers, beside the same request signed here per call with
// libcrypto and posted straight to banksim (road=direct-signed). Each line
// also gives the program's CPU time per request, from /proc before and after
// its loops, and how often its threads were switched out per request (each
// a wake-up on the road).

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common/bank_roads.h"
#include "bench/common/cloud_certificate.h"
#include "bench/common/interleaved_comparison.h"
#include "bench/common/listener_client.h"
#include "tests/e2e/demo_messages.h"
#include "tests/server/signed_on_process.h"

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// User plus system CPU time of a process so far, in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t name = text.rfind(')');
    if (name == std::string::npos) Fail("cannot read the program's /proc stat");
    std::istringstream fields(text.substr(name + 1));
    // After the name: state (3rd field) ... utime (14th), stime (15th).
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) user = std::stoull(field);
        if (index == 15) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Context switches of every thread of a process so far, voluntary or not.
// A thread that ended took its count along: the program keeps its threads.
long long ContextSwitches(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(tasks.c_str()), ::closedir);
    if (!folder) Fail("cannot read the program's threads");
    long long switches = 0;
    while (const dirent* entry = ::readdir(folder.get())) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                switches += std::stoll(line.substr(line.find(':') + 1));
            }
        }
    }
    return switches;
}

struct Setting {
    std::unique_ptr<banksim::harness::BanksimProcess> bank;
    std::unique_ptr<e2e::StagedTree> tree;
    std::unique_ptr<signed_on::RunningProgram> program;
    std::unique_ptr<qnbench::PlainRoad> plain;
    std::vector<std::unique_ptr<qnbench::ListenerClient>> callers;
    signed_on::ReservedLoopbackPort listenerPort;
    int port = 0;
};

void Prepare(Setting& s) {
    banksim::harness::BanksimConfig config;
    config.extraArguments = {"--threads", "600"};  // a kept connection holds a thread
    s.bank = std::make_unique<banksim::harness::BanksimProcess>(config);
    if (!s.bank->Start()) Fail(s.bank->LastError());
    s.tree = std::make_unique<e2e::StagedTree>();
    s.port = s.listenerPort.Port();
    if (s.port <= 0) Fail("no free port for the listener");
    signed_on::PrepareTree(*s.tree, *s.bank, s.port);
    s.program = std::make_unique<signed_on::RunningProgram>(*s.tree);
    if (!s.program->WaitForSignedOn()) {
        Fail("the program did not sign on: " + signed_on::Describe(s.program->Read()) + s.program->Output());
    }
    s.plain = std::make_unique<qnbench::PlainRoad>(*s.bank, e2e::BalanceQuery());
    for (int i = 0; i < qnbench::kMostCallers; ++i) s.callers.push_back(std::make_unique<qnbench::ListenerClient>(s.port));
}

}  // namespace

int main(int argc, char** argv) {
    const qnbench::RoadOptions options = qnbench::ParseRoadOptions(argc, argv, qnbench::kCallerCounts);
    try {
        Setting s;
        Prepare(s);
        // The program holds the first organisation's certificate; the direct
        // road gets one of its own, so that neither replaces the other.
        const qnbench::CloudCertificate certificate =
            qnbench::DownloadCloudCertificate(s.plain->First(), "91110000MA00DEMO02", "20240003");
        const std::string& body = s.plain->Body();  // the company's request as the program sends it, in GBK

        double cpuSeconds = 0;
        double cpuBefore = 0;
        long long switches = 0;
        long long switchesBefore = 0;
        long programCalls = 0;
        qnbench::Road direct{"direct-signed", [&](int caller) {
                                 return s.plain->Post(caller, qnbench::SignDirectly(certificate, body));
                             }};
        qnbench::Road program{"program", [&](int caller) {
                                  const std::string& reply = s.callers[static_cast<std::size_t>(caller)]->Post(body);
                                  return reply.find("AAAAAAA") != std::string::npos;
                              }};
        program.before = [&] {
            switchesBefore = ContextSwitches(s.program->Pid());
            cpuBefore = CpuSeconds(s.program->Pid());
        };
        program.after = [&] {
            cpuSeconds += CpuSeconds(s.program->Pid()) - cpuBefore;
            switches += ContextSwitches(s.program->Pid()) - switchesBefore;
        };

        for (const int callers : options.callers) {
            cpuSeconds = 0;
            switches = 0;
            const qnbench::SteadyResult r = qnbench::CompareSteady(qnbench::PointPlan(callers, options.smoke), {direct, program});
            programCalls = 0;
            for (const qnbench::RoadRun& run : r.runs[1]) programCalls += run.allCalls;
            const double calls = static_cast<double>(programCalls);
            const double cpuMsPerRequest = programCalls > 0 ? cpuSeconds * 1000.0 / calls : 0;
            const double switchesPerRequest = programCalls > 0 ? static_cast<double>(switches) / calls : 0;
            std::fprintf(stderr,
                         "program callers=%d: direct-signed %.0f/s, program %.0f/s, %.3f ms CPU and %.1f context "
                         "switches per request\n",
                         callers, r.Rate(0).median, r.Rate(1).median, cpuMsPerRequest, switchesPerRequest);
            qnbench::PrintRoadLine("program", callers, r, 1, 0,
                                   {qnbench::Field("cpu_ms_per_request", cpuMsPerRequest, 3),
                                    qnbench::Field("switches_per_request", switchesPerRequest, 1)});
        }
        // The last request the bank saw is one the program signed.
        if (s.callers[0]->Post(body).find("AAAAAAA") == std::string::npos) Fail("the program's last request failed");
        const std::string signature = s.bank->Stats()["last.signature"];
        if (signature != "valid") Fail("the bank did not see valid signatures: " + signature);
        if (!s.program->Running()) Fail("the program ended during the run: " + s.program->Output());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_program: %s\n", failure.what());
        return 1;
    }
    return 0;
}
