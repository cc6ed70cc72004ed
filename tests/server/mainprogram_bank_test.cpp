// QnServer as a process, offscreen, in an installation tree of its own and
// against a banksim of the test's own: an operator downloads the cloud
// certificate and signs on through the windows; then the bank ends the
// session in the ways it does, or the system asks the program to end.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "banksim/testing/banksim_process.h"
#include "ebank/ebstream.h"
#include "platform/text_codec.h"
#include "tests/e2e/demo_messages.h"
#include "tests/e2e/staged_tree.h"
#include "tests/server/signed_on_process.h"

namespace {

using signed_on::Describe;
using signed_on::Report;
using signed_on::RunningProgram;

const std::string kBalanceQuery = "<action>QNQRYBAL</action><acctNo>6222020000000001</acctNo>";

class MainProgramProcess : public ::testing::Test {
protected:
    // banksim with these arguments, the tree pointed at it with a listener
    // port of its own, and the program signed on and in the tray.
    // `prepare` changes the tree before the program starts.
    void StartSignedOn(const std::vector<std::string>& bankArguments = {},
                       const std::function<void(e2e::StagedTree&)>& prepare = {}) {
        banksim::harness::BanksimConfig config;
        config.extraArguments = bankArguments;
        bank_ = std::make_unique<banksim::harness::BanksimProcess>(config);
        ASSERT_TRUE(bank_->Start()) << bank_->LastError();
        tree_ = std::make_unique<e2e::StagedTree>();
        listenerPort_ = signed_on::PrepareTree(*tree_, *bank_);
        ASSERT_GT(listenerPort_, 0);
        if (prepare) prepare(*tree_);

        program_ = std::make_unique<RunningProgram>(*tree_);
        ASSERT_TRUE(program_->Running()) << program_->Output();
        ASSERT_TRUE(program_->WaitForSignedOn()) << Describe(program_->Read()) << program_->Output();
        ASSERT_EQ(program_->Read().at("menus"), "0001");
    }

    void TearDown() override {
        program_.reset();
        tree_.reset();
        bank_.reset();
    }

    // A GBK request of the company's software through the listener; its status.
    std::string Post(const std::string& fields) {
        const std::string body = platform::Utf8ToGbk("<?xml version=\"1.0\" encoding=\"GBK\"?><stream>" + fields +
                                                     "</stream>");
        httplib::Client client("127.0.0.1", listenerPort_);
        client.set_read_timeout(120, 0);
        auto result = client.Post("/", body, "text/xml");
        if (!result) return "no answer: " + httplib::to_string(result.error());
        return ebank::EBStream(platform::GbkToUtf8(result->body)).GetValue("status");
    }

    std::unique_ptr<banksim::harness::BanksimProcess> bank_;
    std::unique_ptr<e2e::StagedTree> tree_;
    std::unique_ptr<RunningProgram> program_;
    int listenerPort_ = 0;
};

// Each way the bank's session ends: the window shows nobody signed on (menus,
// status, keep-alive off), comes back where there is no tray, and the next
// request is refused with "ED10002" without reaching the bank.
TEST_F(MainProgramProcess, AnEndedBankSessionSignsTheOperatorOff) {
    struct Request {
        std::string fields;
        std::string status;
    };
    struct Case {
        const char* name;
        std::vector<std::string> bankArguments;
        std::function<void(banksim::harness::BanksimProcess&)> fault;
        std::vector<Request> requests;
        int logouts;  // QNLOGOUT the bank saw since the fault
    };
    std::vector<Request> wrongUserNames(9, Request{kBalanceQuery, "ED00066"});
    wrongUserNames.push_back({kBalanceQuery, "ED11112"});
    const Case cases[] = {
        {"bank restarted", {}, [](auto& bank) { ASSERT_TRUE(bank.Restart()) << bank.LastError(); },
         {{kBalanceQuery, "ED00064"}}, 0},
        {"relogin refused",
         {},
         [](auto& bank) {
             ASSERT_TRUE(bank.ExpireSessions());
             ASSERT_TRUE(bank.SetStatus("QNUSRLGN", "ED00068"));
         },
         {{kBalanceQuery, "ED00068"}}, 0},
        {"logout of the company's software", {}, [](auto&) {}, {{"<action>QNLOGOUT</action>", "AAAAAAA"}}, 1},
        {"ten wrong user names", {"--force-status", "QNQRYBAL=ED00066"}, [](auto&) {}, wrongUserNames, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) TearDown();
        StartSignedOn(c.bankArguments);
        if (HasFatalFailure()) return;
        const std::string dialogsAtSignOn = program_->Read().at("dialogs");
        c.fault(*bank_);
        if (HasFatalFailure()) return;
        const int logoutsBefore = bank_->Count("QNLOGOUT");
        for (const Request& request : c.requests) EXPECT_EQ(Post(request.fields), request.status);
        EXPECT_EQ(bank_->Count("QNLOGOUT") - logoutsBefore, c.logouts);

        const bool signedOff = program_->WaitFor([](const Report& r) { return r.at("signedOn") == "0"; });
        ASSERT_TRUE(signedOff) << Describe(program_->Read());
        const Report report = program_->Read();
        EXPECT_EQ(report.at("menus"), "1110");
        EXPECT_EQ(report.at("status"), "未登录");
        EXPECT_EQ(report.at("keepAlive"), "0");
        EXPECT_EQ(report.at("visible"), "1") << "offscreen has no tray: the window comes back";
        EXPECT_EQ(report.at("minimized"), "0");
        EXPECT_EQ(report.at("dialogs"), dialogsAtSignOn) << "no dialog holds the window";

        const std::map<std::string, std::string> before = bank_->Stats();
        EXPECT_EQ(Post(kBalanceQuery), "ED10002");
        EXPECT_EQ(Post("<action>QNLOGOUT</action>"), "ED10002");
        const std::map<std::string, std::string> after = bank_->Stats();
        for (const char* action : {"count.QNQRYBAL", "count.QNUSRLGN", "count.QNLOGOUT"}) {
            EXPECT_EQ(after.count(action) ? after.at(action) : "", before.count(action) ? before.at(action) : "")
                << action << ": the bank was not reached";
        }
    }
}

// The system's end signals run the close in order without the question: the
// bank sees the logout, and the program ends with status 0.
TEST_F(MainProgramProcess, EndSignalsSignOffAndEndTheProgram) {
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        if (number != SIGTERM) TearDown();
        StartSignedOn();
        if (HasFatalFailure()) return;
        ASSERT_EQ(bank_->Count("QNLOGOUT"), 0);
        const pid_t pid = program_->Pid();
        program_->Signal(number);
        const int status = program_->WaitForExit();
        ASSERT_NE(status, -1) << "the program did not end";
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(bank_->Count("QNLOGOUT"), 1);
        EXPECT_EQ(bank_->Stats()["last.status"], "AAAAAAA");
        EXPECT_NE(::kill(pid, 0), 0) << "no process left";
        EXPECT_NE(tree_->LogText().find("收到系统结束信号"), std::string::npos);
    }
}

// A bank that never answers the logout does not hold the end: the program
// ends with status 0 all the same, well before its own exchange limit.
TEST_F(MainProgramProcess, ABankThatDoesNotAnswerTheLogoutDoesNotHoldTheEnd) {
    StartSignedOn({}, [](e2e::StagedTree& tree) {
        tree.SetSysConfig("APPLICATION.COMM", "ExchangeTimeoutMs", "3600000");
    });
    if (HasFatalFailure()) return;
    ASSERT_TRUE(bank_->SetDelay(3600000));
    program_->Signal(SIGTERM);
    const int status = program_->WaitForExit();
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
