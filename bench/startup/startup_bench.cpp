// The core's start-up as the main program sees it: loading libQnCore.so (its
// components and configuration files come with it), then QnInitCom. Every
// sample is a fresh process of its own over one staged tree, so nothing one
// start-up left behind speeds up the next.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "banksim/testing/banksim_process.h"
#include "bench/common/interleaved_comparison.h"
#include "tests/e2e/core_client.h"
#include "tests/e2e/staged_tree.h"

extern char** environ;

namespace {

constexpr const char* kChildFlag = "--start-core";

// In the child: the milliseconds from loading the core to QnInitCom's return
// on standard output; exit status 0 only when both worked.
int StartOnce(const std::string& coreLibrary) {
    const auto before = std::chrono::steady_clock::now();
    e2e::CoreLibrary core(coreLibrary);
    if (!core.Bound()) {
        std::fprintf(stderr, "bench_startup: %s\n", core.LoadError().c_str());
        return 1;
    }
    const e2e::CallResult started = core.InitCom();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
    if (!started.ok) {
        std::fprintf(stderr, "bench_startup: QnInitCom: %s\n", started.text.c_str());
        return 1;
    }
    std::printf("%.3f\n", ms);
    std::fflush(stdout);
    core.ReleaseCom();
    return 0;
}

// Runs this program as a child that starts the core once; its figure, or a
// negative number when it failed.
double SampleInChild(const char* self, const std::string& coreLibrary) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<std::string> words = {self, kChildFlag, coreLibrary};
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self, &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    close(pipeEnds[0]);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || output.empty()) return -1;
    return std::stod(output);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0) return StartOnce(argv[2]);
    const bool smoke = qnbench::SmokeRun(argc, argv);
    const int samples = smoke ? 2 : 15;
    try {
        banksim::harness::BanksimProcess bank;
        if (!bank.Start()) throw std::runtime_error(bank.LastError());
        e2e::StagedTree tree;
        tree.SetSysConfig("APPLICATION.COMM", "HOST0", bank.Host0());
        char self[4096] = {};
        if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) throw std::runtime_error("no /proc/self/exe");
        // One start-up first: the files are read from the page cache from then on.
        std::vector<double> figures;
        for (int i = 0; i <= samples; ++i) {
            const double ms = SampleInChild(self, tree.CoreLibrary());
            if (ms < 0) throw std::runtime_error("a start-up failed");
            if (i > 0) figures.push_back(ms);
        }
        std::sort(figures.begin(), figures.end());
        const double median = figures[figures.size() / 2];
        std::fprintf(stderr, "start-up: median %.1f ms, fastest %.1f ms, slowest %.1f ms over %zu processes\n", median,
                     figures.front(), figures.back(), figures.size());
        qnbench::PrintSummary({"startup", qnbench::Field("median_ms", median, 1),
                               qnbench::Field("samples", static_cast<double>(figures.size()), 0)});
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_startup: %s\n", failure.what());
        return 1;
    }
    return 0;
}
