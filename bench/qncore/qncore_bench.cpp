// The core library's overhead on the main road: QnTrans of a balance query
// against banksim, beside plain HTTPS POSTs of the same message to banksim,
// from 1, 8, 32 and 128 callers at once. Each run reports its throughput and
// its latency (p50, p99); the run ends with the ratios of the two roads.
//
// QnTrans runs twice: with the core's day log as the installation ships it
// (LogFlag "Y") and with it switched off.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "banksim/testing/banksim_process.h"
#include "ebank/ebstream.h"
#include "tests/banksim/bank_client.h"
#include "tests/e2e/core_client.h"
#include "tests/e2e/demo_messages.h"
#include "tests/e2e/staged_tree.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCallerCounts[] = {1, 8, 32, 128};
constexpr int kMostCallers = 128;
using e2e::kCustomer;
using e2e::kPassword;
using e2e::kUser;

enum class Road { PlainPost, Core, CoreWithoutLog };
const char* const kRoadNames[] = {"PlainHttpsPost", "QnTrans", "QnTransLogOff"};

// Everything the runs share: the bank, the core signed on, one plain client per caller.
struct Setting {
    std::unique_ptr<banksim::harness::BanksimProcess> bank;
    std::unique_ptr<e2e::StagedTree> tree;
    std::unique_ptr<e2e::CoreLibrary> core;
    std::unique_ptr<e2e::MainProgramSide> main;
    std::vector<std::unique_ptr<banksim_test::BankClient>> clients;
    std::string coreRequest;
    ebank::EBStream plainRequest;
    bool logOn = true;
};

Setting* gSetting = nullptr;

void Fail(const std::string& what) {
    std::fprintf(stderr, "qncore_bench: %s\n", what.c_str());
    std::exit(1);
}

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
    const std::string sealed = setting.main->SealPassword(kPassword, setting.tree->SysData());
    const e2e::CallResult login = setting.core->Login(kUser, sealed, kCustomer);
    if (!login.ok) Fail("QnLogin: " + login.text);
    setting.coreRequest = e2e::BalanceQuery();

    // The plain road: its own session, the same message in GBK.
    auto first = std::make_unique<banksim_test::BankClient>(*setting.bank);
    const banksim_test::HttpReply plainLogin = banksim_test::Login(*first, kUser, kCustomer, kPassword);
    if (plainLogin.Status() != "AAAAAAA") Fail("plain login: " + plainLogin.Status());
    setting.plainRequest = ebank::EBStream(setting.coreRequest);
    setting.plainRequest.SetEncoding("GBK");
    for (int i = 0; i < kMostCallers; ++i) {
        auto client = i == 0 ? std::move(first) : std::make_unique<banksim_test::BankClient>(*setting.bank);
        client->session = setting.clients.empty() ? client->session : setting.clients.front()->session;
        setting.clients.push_back(std::move(client));
    }
}

// Every connection of both roads is open before anything is measured: one
// call per plain client, and as many callers of QnTrans at once as the
// largest run has, so that the pool holds its workers.
void WarmUp(Setting& setting) {
    std::vector<std::thread> callers;
    std::atomic<int> failures{0};
    for (int i = 0; i < kMostCallers; ++i) {
        callers.emplace_back([&setting, &failures, i] {
            if (setting.clients[i]->Send("QNQRYBAL", setting.plainRequest).Status() != "AAAAAAA") ++failures;
            if (!setting.core->Trans(setting.coreRequest).ok) ++failures;
        });
    }
    for (std::thread& caller : callers) caller.join();
    if (failures > 0) Fail("warm-up calls failed");
}

// The day log follows LogFlag from the next QnInitCom on.
void SwitchCoreLog(Setting& setting, bool on) {
    if (setting.logOn == on) return;
    const std::string flag = on ? "Y" : "N";
    if (!setting.core->SetConfig("<stream><LogFlag>" + flag + "</LogFlag></stream>").ok ||
        !setting.core->InitCom().ok) {
        Fail("cannot switch the core's day log");
    }
    setting.logOn = on;
}

bool CallOnce(Road road, int caller) {
    Setting& setting = *gSetting;
    if (road == Road::PlainPost) {
        const banksim_test::HttpReply reply = setting.clients[caller]->Send("QNQRYBAL", setting.plainRequest);
        return reply.httpStatus == 200 && reply.Status() == "AAAAAAA";
    }
    const e2e::CallResult result = setting.core->Trans(setting.coreRequest);
    return result.ok;
}

struct Figures {
    double callsPerSecond = 0;
    double p50Microseconds = 0;
    double p99Microseconds = 0;
};

// What the callers of one run measured; made by caller 0 before the start.
struct RunRecord {
    std::mutex mutex;
    std::vector<double> latencies;  // microseconds
    std::unique_ptr<std::barrier<>> finished;
    Clock::time_point start;
};

RunRecord gRecord;
std::map<std::pair<Road, int>, Figures> gFigures;

double Percentile(const std::vector<double>& sorted, double fraction) {
    if (sorted.empty()) return 0;
    const std::size_t at = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(at, sorted.size() - 1)];
}

void RunRoad(benchmark::State& state, Road road) {
    const int caller = state.thread_index();
    if (caller == 0) {
        if (road != Road::PlainPost) SwitchCoreLog(*gSetting, road == Road::Core);
        gRecord.latencies.clear();
        gRecord.finished = std::make_unique<std::barrier<>>(state.threads());
        gRecord.start = Clock::now();
    }
    std::vector<double> mine;
    for (auto _ : state) {
        const Clock::time_point begin = Clock::now();
        const bool ok = CallOnce(road, caller);
        const Clock::time_point end = Clock::now();
        if (!ok) {
            state.SkipWithError("a call failed");
            break;
        }
        mine.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
    }
    state.SetItemsProcessed(state.iterations());
    {
        std::lock_guard<std::mutex> hold(gRecord.mutex);
        gRecord.latencies.insert(gRecord.latencies.end(), mine.begin(), mine.end());
    }
    gRecord.finished->arrive_and_wait();
    if (caller != 0) return;

    const double seconds = std::chrono::duration<double>(Clock::now() - gRecord.start).count();
    std::sort(gRecord.latencies.begin(), gRecord.latencies.end());
    Figures figures;
    figures.callsPerSecond = seconds > 0 ? static_cast<double>(gRecord.latencies.size()) / seconds : 0;
    figures.p50Microseconds = Percentile(gRecord.latencies, 0.50);
    figures.p99Microseconds = Percentile(gRecord.latencies, 0.99);
    gFigures[{road, state.threads()}] = figures;
    state.counters["p50_us"] = figures.p50Microseconds;
    state.counters["p99_us"] = figures.p99Microseconds;
}

void RegisterRuns() {
    for (const int callers : kCallerCounts) {
        for (const Road road : {Road::PlainPost, Road::Core, Road::CoreWithoutLog}) {
            benchmark::RegisterBenchmark(kRoadNames[static_cast<int>(road)],
                                         [road](benchmark::State& state) { RunRoad(state, road); })
                ->Threads(callers)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

void PrintRatios() {
    std::printf("\nQnTrans against plain HTTPS POSTs of the same message (ratio = QnTrans / plain)\n");
    std::printf("%-14s %8s %14s %14s %12s %12s %10s %10s\n", "road", "callers", "calls/s", "vs plain", "p50 us",
                "p99 us", "p50 x", "p99 x");
    for (const int callers : kCallerCounts) {
        const auto plain = gFigures.find({Road::PlainPost, callers});
        if (plain == gFigures.end()) continue;
        for (const Road road : {Road::PlainPost, Road::Core, Road::CoreWithoutLog}) {
            const auto run = gFigures.find({road, callers});
            if (run == gFigures.end()) continue;
            const Figures& f = run->second;
            const Figures& p = plain->second;
            std::printf("%-14s %8d %14.0f %13.2fx %12.0f %12.0f %9.2fx %9.2fx\n", kRoadNames[static_cast<int>(road)],
                        callers, f.callsPerSecond, p.callsPerSecond > 0 ? f.callsPerSecond / p.callsPerSecond : 0,
                        f.p50Microseconds, f.p99Microseconds,
                        p.p50Microseconds > 0 ? f.p50Microseconds / p.p50Microseconds : 0,
                        p.p99Microseconds > 0 ? f.p99Microseconds / p.p99Microseconds : 0);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        Setting setting;
        Prepare(setting);
        WarmUp(setting);
        gSetting = &setting;
        RegisterRuns();
        benchmark::RunSpecifiedBenchmarks();
        PrintRatios();
        setting.core->ReleaseCom();
        setting.main.reset();
        setting.core.reset();
        gSetting = nullptr;
    } catch (const std::exception& failure) {
        Fail(failure.what());
    }
    benchmark::Shutdown();
    return 0;
}
