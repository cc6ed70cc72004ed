// Many callers of QnTrans at once, each getting the reply to its own request,
// also while the channel is started again under them.

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_fixture.h"

namespace {

using e2e::CallResult;
using e2e::CoreRun;

constexpr int kCallers = 64;

TEST_F(CoreRun, SixtyFourCallersAtOnce) {
    SignOn();
    std::vector<std::string> accounts(kCallers);
    std::vector<CallResult> results(kCallers);
    std::latch ready(kCallers);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        accounts[i] = "6222020000" + std::to_string(100000 + i);
        callers.emplace_back([&, i] {
            const std::string request = e2e::BalanceQuery(accounts[i]);
            ready.arrive_and_wait();
            results[i] = core->Trans(request);
        });
    }
    for (std::thread& caller : callers) caller.join();

    for (int i = 0; i < kCallers; ++i) {
        ASSERT_TRUE(results[i].ok) << i << ": " << results[i].text;
        EXPECT_EQ(ebank::EBStream(results[i].text).GetValue("acctNo"), accounts[i]) << i;
    }
    EXPECT_EQ(bank->Count("QNQRYBAL"), kCallers);
}

// The password window starts the channel again while the program is signed
// on: calls in flight and calls arriving meanwhile are all served, and two
// starts at once leave one pool running.
TEST_F(CoreRun, TransactionsRunThroughAnotherInitCom) {
    constexpr int kRounds = 3;
    constexpr int kCallsEach = 6;
    SignOn();
    std::atomic<bool> failed{false};
    std::vector<std::string> failures(kCallers / 8);
    std::latch ready(kCallers / 8 + 2);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < failures.size(); ++i) {
        threads.emplace_back([&, i] {
            const std::string account = "6222020000" + std::to_string(200000 + i);
            ready.arrive_and_wait();
            for (int call = 0; call < kRounds * kCallsEach && !failed; ++call) {
                const CallResult result = core->Trans(e2e::BalanceQuery(account));
                if (!result.ok || ebank::EBStream(result.text).GetValue("acctNo") != account) {
                    failures[i] = result.text;
                    failed = true;
                }
            }
        });
    }
    std::vector<CallResult> starts(2 * kRounds);
    for (int starter = 0; starter < 2; ++starter) {
        threads.emplace_back([&, starter] {
            ready.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) starts[starter * kRounds + round] = core->InitCom();
        });
    }
    for (std::thread& thread : threads) thread.join();

    for (const std::string& failure : failures) EXPECT_EQ(failure, "");
    for (const CallResult& start : starts) EXPECT_TRUE(start.ok) << start.text;
    // One pool is left, and it serves.
    const CallResult after = core->Trans(e2e::BalanceQuery());
    ASSERT_TRUE(after.ok) << after.text;
    core->ReleaseCom();
    EXPECT_EQ(core->Trans(e2e::BalanceQuery()).text, "ED11320");
}

}  // namespace
