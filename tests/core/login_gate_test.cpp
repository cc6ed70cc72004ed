// The login gate: while a login runs, a second login, transactions, the
// logout and settings changes are refused; the gate opens again however the
// login ends.

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "core/Qncoreapi.h"
#include "tests/core/core_api_test_support.h"

namespace {

using coreapi_test::Answer;
using coreapi_test::CoreApiTest;

const char* const kQuery = "<stream><action>QNQRYBAL</action><acctNo>1</acctNo></stream>";

int Transact(char* errBuf) {
    char* reply = nullptr;
    int length = 0;
    const int result = QnTrans(kQuery, &reply, &length, errBuf);
    QnFreeBuffer(reply);
    return result;
}

TEST_F(CoreApiTest, CallsDuringALoginAreRefusedAtTheGate) {
    host.hold = true;
    auto running = std::async(std::launch::async, [this] { return Login(); });
    host.WaitUntilHeld();

    struct Refusal {
        const char* name;
        std::function<int(char*)> call;
        const char* code;
    };
    const Refusal refusals[] = {
        {"second login", [this](char* e) { return QnLogin("1.0", "u", "p", "PC", "C1", "", "1", "login", e); },
         "ED12001"},
        // Refused before its arguments are looked at.
        {"login without arguments",
         [](char* e) { return QnLogin(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, e); },
         "ED12001"},
        {"transaction", [](char* e) { return Transact(e); }, "ED12002"},
        {"logout", [](char* e) { return QnLogout("demo01", e); }, "ED11202"},
        {"settings", [](char* e) { return QnSetConfig("<stream><LogFlag>Y</LogFlag></stream>", e); }, "ED11402"},
    };
    for (const Refusal& refusal : refusals) {
        char errBuf[256] = {};
        EXPECT_EQ(refusal.call(errBuf), 0) << refusal.name;
        EXPECT_STREQ(errBuf, refusal.code) << refusal.name;
    }
    EXPECT_EQ(host.Requests().size(), 1u);  // nothing refused reached a worker
    EXPECT_TRUE(log->InOrder({"非登录状态不需要注销.", "当前登录状态不能做系统设置"}));

    host.Release();
    // The login got past the gate to the bank, which refuses it by default.
    const engine_test::Outcome login = running.get();
    EXPECT_EQ(login.text, "ED00067");

    char errBuf[256] = {};
    EXPECT_EQ(Transact(errBuf), 1) << errBuf;
    EXPECT_EQ(host.Requests().size(), 2u);
}

TEST_F(CoreApiTest, GateOpensAfterAFailedLogin) {
    host.answer = [](const ebank::EBStream&) { return Answer{false, "ET16101\r\nconnection refused"}; };
    const engine_test::Outcome failed = Login();
    EXPECT_EQ(failed.result, 0);
    EXPECT_EQ(failed.text, "ET16101\r\nconnection refused");

    host.answer = nullptr;  // the bank's default answer: a refusal, past the gate
    EXPECT_EQ(Login().text, "ED00067");
    const engine_test::Outcome badArguments = [] {
        char errBuf[256] = {};
        const int result = QnLogin("1.0", "u", nullptr, "PC", "C1", "", "1", "login", errBuf);
        return engine_test::Outcome{result, errBuf};
    }();
    EXPECT_EQ(badArguments.text, "ED11101");
    EXPECT_EQ(Login().text, "ED00067");
    EXPECT_FALSE(LoginRunning());
}

}  // namespace
