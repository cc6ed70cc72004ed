// The test harness's bank ends with the process that started it, also when
// that one is killed and cannot stop it.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "banksim/testing/banksim_process.h"

namespace {

// Gone, or a zombie nobody has reaped yet.
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    if (!(stat >> pidText >> name >> state)) return true;
    return state == "Z" || state == "X";
}

TEST(BanksimHarness, BankEndsWithAKilledHost) {
    // The host's bank keeps its work folder here, so nothing is left behind.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qn-harness-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct Cleanup {
        std::filesystem::path folder;
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } cleanup{folder};

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t host = fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        close(pipeEnds[0]);
        setenv("TMPDIR", folder.c_str(), 1);
        banksim::harness::BanksimProcess bank;
        const pid_t bankPid = bank.Start() ? bank.Pid() : -1;
        if (write(pipeEnds[1], &bankPid, sizeof bankPid) != sizeof bankPid) _exit(1);
        pause();  // killed here, before it could stop its bank
        _exit(0);
    }
    close(pipeEnds[1]);
    pid_t bankPid = -1;
    const bool told = read(pipeEnds[0], &bankPid, sizeof bankPid) == sizeof bankPid;
    close(pipeEnds[0]);
    kill(host, SIGKILL);
    waitpid(host, nullptr, 0);
    ASSERT_TRUE(told && bankPid > 0) << "the host could not start its bank";

    // Generous: this only shows that it does not stay.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Ended(bankPid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const bool ended = Ended(bankPid);
    if (!ended) kill(bankPid, SIGKILL);
    EXPECT_TRUE(ended) << "the bank of a killed host kept running";
}

}  // namespace
