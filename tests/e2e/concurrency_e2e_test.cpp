// Many callers of QnTrans at once, each getting the reply to its own request.

#include <gtest/gtest.h>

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

}  // namespace
