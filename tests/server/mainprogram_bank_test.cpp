// QnServer as a process, offscreen, in an installation tree of its own and
// against a banksim of the test's own: an operator downloads the cloud
// certificate and signs on through the windows; then the bank ends the
// session in the ways it does, or the system asks the program to end.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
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

using signed_on::kWaitLimit;
constexpr auto kPollInterval = std::chrono::milliseconds(50);

const std::string kBalanceQuery = "<action>QNQRYBAL</action><acctNo>6222020000000001</acctNo>";

class MainProgramProcess : public ::testing::Test {
protected:
    // banksim with these arguments, the tree pointed at it with a listener
    // port of its own, and the program signed on and in the tray.
    // `prepare` changes the tree before the program starts.
    void StartSignedOn(const std::vector<std::string>& bankArguments = {},
                       const std::function<void(e2e::StagedTree&)>& prepare = {}) {
        StartProgram(bankArguments, prepare);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(program_->WaitForSignedOn()) << Describe(program_->Read()) << program_->Output();
        ASSERT_EQ(program_->Read().at("menus"), "0001");
    }

    // The same up to the program's start, without waiting for anything.
    // `programArguments` go to the program.
    void StartProgram(const std::vector<std::string>& bankArguments = {},
                      const std::function<void(e2e::StagedTree&)>& prepare = {},
                      const std::vector<std::string>& programArguments = {}) {
        PrepareTree(bankArguments, prepare);
        if (HasFatalFailure()) return;
        program_ = std::make_unique<RunningProgram>(*tree_, programArguments);
        ASSERT_TRUE(program_->Running()) << program_->Output();
    }

    // banksim and the tree, the program not yet started.
    void PrepareTree(const std::vector<std::string>& bankArguments,
                     const std::function<void(e2e::StagedTree&)>& prepare) {
        banksim::harness::BanksimConfig config;
        config.extraArguments = bankArguments;
        bank_ = std::make_unique<banksim::harness::BanksimProcess>(config);
        ASSERT_TRUE(bank_->Start()) << bank_->LastError();
        tree_ = std::make_unique<e2e::StagedTree>();
        reservedPort_ = std::make_unique<signed_on::ReservedLoopbackPort>();
        listenerPort_ = reservedPort_->Port();
        ASSERT_GT(listenerPort_, 0);
        signed_on::PrepareTree(*tree_, *bank_, listenerPort_);
        if (prepare) prepare(*tree_);
    }

    // Another program listening on the listener's port, beside the test's own
    // reservation of it (which never listens): from now on the port is taken.
    void TakeListenerPort() {
        taken_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(taken_, 0);
        const int yes = 1;
        ASSERT_EQ(::setsockopt(taken_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes)), 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<std::uint16_t>(listenerPort_));
        ASSERT_EQ(::bind(taken_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << "port " << listenerPort_;
        ASSERT_EQ(::listen(taken_, 1), 0);
    }

    void TearDown() override {
        if (taken_ >= 0) ::close(taken_);
        program_.reset();
        reservedPort_.reset();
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

    // Until the bank has recorded `count` answers to the action; false when
    // the limit passed first.
    bool BankCounted(const std::string& action, int count) {
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        while (bank_->Count(action) < count) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(kPollInterval);
        }
        return true;
    }

    std::unique_ptr<banksim::harness::BanksimProcess> bank_;
    std::unique_ptr<e2e::StagedTree> tree_;
    std::unique_ptr<RunningProgram> program_;
    std::unique_ptr<signed_on::ReservedLoopbackPort> reservedPort_;
    int taken_ = -1;  // a socket of TakeListenerPort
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
        bool keepAlive = false;  // the keep-alive runs after the requests
        const char* told = "与银行的会话已结束，请重新登录";  // what the operator's dialog says
    };
    std::vector<Request> wrongUserNames(9, Request{kBalanceQuery, "ED00066"});
    wrongUserNames.push_back({kBalanceQuery, "ED11112"});
    const Case cases[] = {
        {"bank restarted", {}, [](auto& bank) { ASSERT_TRUE(bank.Restart()) << bank.LastError(); },
         {{kBalanceQuery, "ED00064"}}, 0},
        {"bank restarted, seen by the keep-alive", {},
         [](auto& bank) { ASSERT_TRUE(bank.Restart()) << bank.LastError(); }, {}, 0, true,
         "与银行的会话已结束，请重新登录 ED00064: 重新登录凭证无效"},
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
        // Arrivals, not counts: the bank counts a request only after its
        // answer went out, so a count may lag behind what the program saw.
        const int logoutsBefore = bank_->Arrivals("QNLOGOUT");
        for (const Request& request : c.requests) EXPECT_EQ(Post(request.fields), request.status);
        if (c.keepAlive) program_->AskForKeepAlive();
        EXPECT_EQ(bank_->Arrivals("QNLOGOUT") - logoutsBefore, c.logouts);

        // Signed off, and the operator answered the dialog that told so.
        const bool signedOff = program_->WaitFor([&](const Report& r) {
            return r.at("signedOn") == "0" && r.at("dialogs").size() > dialogsAtSignOn.size() && r.at("modal").empty();
        });
        ASSERT_TRUE(signedOff) << Describe(program_->Read());
        const Report report = program_->Read();
        EXPECT_EQ(report.at("menus"), "1110");
        EXPECT_EQ(report.at("status"), "未登录");
        EXPECT_EQ(report.at("keepAlive"), "0");
        EXPECT_EQ(report.at("visible"), "1") << "offscreen has no tray: the window comes back";
        EXPECT_EQ(report.at("minimized"), "0");
        // The program's own error dialog, answered by the operator: nothing holds the window.
        const std::string dialogs = report.at("dialogs");
        EXPECT_EQ(dialogs.rfind(dialogsAtSignOn, 0), 0u) << dialogs;
        EXPECT_NE(dialogs.find(c.told, dialogsAtSignOn.size()), std::string::npos) << dialogs;
        EXPECT_EQ(report.at("modal"), "");

        const std::map<std::string, std::string> before = bank_->Stats();
        EXPECT_EQ(Post(kBalanceQuery), "ED10002");
        EXPECT_EQ(Post("<action>QNLOGOUT</action>"), "ED10002");
        const std::map<std::string, std::string> after = bank_->Stats();
        for (const char* action : {"arrived.QNQRYBAL", "arrived.QNUSRLGN", "arrived.QNLOGOUT"}) {
            EXPECT_EQ(after.count(action) ? after.at(action) : "", before.count(action) ? before.at(action) : "")
                << action << ": the bank was not reached";
        }
    }
}

// A relogin lost on the way does not end the session, whichever road asked
// for it: the failure is told (the channel's code to the request, the error
// dialog for the keep-alive), and once the bank answers again the next
// request signs on again and is carried.
TEST_F(MainProgramProcess, ALostReloginLeavesTheSessionToTheNextRequest) {
    struct Case {
        const char* name;
        bool keepAlive;  // the keep-alive meets the expired session, not a request
    };
    for (const Case& c : {Case{"a request", false}, Case{"the keep-alive", true}}) {
        SCOPED_TRACE(c.name);
        if (c.keepAlive) TearDown();
        StartSignedOn();
        if (HasFatalFailure()) return;
        const int loginsAtSignOn = bank_->Arrivals("QNUSRLGN");
        const std::string dialogsAtSignOn = program_->Read().at("dialogs");
        ASSERT_TRUE(bank_->ExpireSessions());
        ASSERT_TRUE(bank_->SetDrop("QNUSRLGN", true));
        if (c.keepAlive) {
            program_->AskForKeepAlive();
            const bool told = program_->WaitFor([&](const Report& r) {
                return r.at("dialogs").size() > dialogsAtSignOn.size() && r.at("modal").empty();
            });
            ASSERT_TRUE(told) << Describe(program_->Read());
            const std::string dialogs = program_->Read().at("dialogs");
            EXPECT_NE(dialogs.find("ET16107", dialogsAtSignOn.size()), std::string::npos) << dialogs;
            EXPECT_EQ(dialogs.find("与银行的会话已结束", dialogsAtSignOn.size()), std::string::npos) << dialogs;
        } else {
            EXPECT_EQ(Post(kBalanceQuery), "ET16107");
        }
        EXPECT_EQ(bank_->Arrivals("QNUSRLGN") - loginsAtSignOn, 1) << "the relogin reached the bank";
        const Report report = program_->Read();
        EXPECT_EQ(report.at("signedOn"), "1");
        EXPECT_EQ(report.at("status"), "已登录");
        EXPECT_EQ(report.at("keepAlive"), "1");

        ASSERT_TRUE(bank_->SetDrop("QNUSRLGN", false));
        EXPECT_EQ(Post(kBalanceQuery), "AAAAAAA");
        EXPECT_EQ(bank_->Arrivals("QNUSRLGN") - loginsAtSignOn, 2) << "the next request signed on again";
        EXPECT_EQ(program_->Read().at("signedOn"), "1");
        EXPECT_EQ(Post(kBalanceQuery), "AAAAAAA") << "the new session holds";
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
        ASSERT_EQ(bank_->Arrivals("QNLOGOUT"), 0);
        const pid_t pid = program_->Pid();
        program_->Signal(number);
        const int status = program_->WaitForExit();
        ASSERT_NE(status, -1) << "the program did not end";
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(bank_->Arrivals("QNLOGOUT"), 1);
        // The bank records its answer just after sending it.
        EXPECT_TRUE(BankCounted("QNLOGOUT", 1)) << Describe(bank_->Stats());
        EXPECT_EQ(bank_->Stats()["last.status"], "AAAAAAA");
        EXPECT_NE(::kill(pid, 0), 0) << "no process left";
        EXPECT_NE(tree_->LogText().find("收到系统结束信号"), std::string::npos);
    }
}

// A bank that never answers the logout does not hold the end: the program
// ends at its end limit, well before its own exchange limit, says so in the
// log and on standard error, and does not claim success.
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
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(tree_->LogText().find("客户端未能在限时内有序结束"), std::string::npos);
    EXPECT_NE(program_->Output().find("did not finish in time"), std::string::npos) << program_->Output();
}

// A request held at a slow bank when the end comes: the listener's stop waits
// for it at most its own limit, and the logout still reaches the bank inside
// the end limit; the program ends in order with status 0.
TEST_F(MainProgramProcess, AnEndWithARequestHeldAtTheBankStillSignsOff) {
    StartSignedOn();
    if (HasFatalFailure()) return;
    const auto arrived = [this] {
        const std::map<std::string, std::string> stats = bank_->Stats();
        return stats.count("arrived.QNQRYBAL") ? std::stoi(stats.at("arrived.QNQRYBAL")) : 0;
    };
    const int before = arrived();
    ASSERT_TRUE(bank_->SetDelay(20000));
    std::string held;
    std::thread caller([this, &held] { held = Post(kBalanceQuery); });
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (arrived() == before && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kPollInterval);
    const bool reached = arrived() > before;
    // Only the held reply waits; the logout is answered at once.
    EXPECT_TRUE(bank_->SetDelay(0));
    if (reached) program_->Signal(SIGTERM);
    const int status = reached ? program_->WaitForExit() : -1;
    caller.join();
    ASSERT_TRUE(reached) << "the request never reached the bank";
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the end limit fired: " << program_->Output();
    EXPECT_EQ(bank_->Count("QNLOGOUT"), 1);
    EXPECT_EQ(tree_->LogText().find("客户端未能在限时内有序结束"), std::string::npos);
}

// The end asked for while the start-up warns that the listener's port is
// taken: the warning is dismissed at once and the program ends in order,
// long before the end limit, with status 0.
TEST_F(MainProgramProcess, AnEndDuringTheStartUpWarningEndsAtOnce) {
    // Offscreen the program would end at once; here it warns as at a desktop.
    StartProgram({}, [this](e2e::StagedTree&) { TakeListenerPort(); }, {"--startup-warnings", "shown"});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(program_->WaitFor([](const Report& r) {
        return r.count("startupModal") && r.at("startupModal") == "TFrmComMsg";
    })) << Describe(program_->Read()) << program_->Output();
    const auto signalled = std::chrono::steady_clock::now();
    program_->Signal(SIGTERM);
    const int status = program_->WaitForExit();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // A hang guard far below the end limit: only waiting the limit out reaches it.
    EXPECT_LT(took, std::chrono::seconds(10)) << took.count() << " ms";
    std::printf("end during the start-up warning took %lld ms\n", static_cast<long long>(took.count()));
    EXPECT_NE(tree_->LogText().find("收到系统结束信号"), std::string::npos);
    EXPECT_EQ(tree_->LogText().find("客户端未能在限时内有序结束"), std::string::npos);
}

// Another server on the listener's port: the program says so in its log and
// on standard error, and offscreen, where no one sees the window, it ends
// with a failure status instead of running deaf.
TEST_F(MainProgramProcess, ATakenListenerPortIsToldAndEndsTheOffscreenProgram) {
    PrepareTree({}, {});
    if (HasFatalFailure()) return;
    TakeListenerPort();
    if (HasFatalFailure()) return;

    program_ = std::make_unique<RunningProgram>(*tree_);
    const int status = program_->WaitForExit();
    ASSERT_NE(status, -1) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(WEXITSTATUS(status), 0);
    const std::string port = std::to_string(listenerPort_);
    const std::string output = program_->Output();
    EXPECT_NE(output.find("本地监听服务无法启动"), std::string::npos) << output;
    EXPECT_NE(output.find(port), std::string::npos) << output;
    const std::string log = tree_->LogText();
    EXPECT_NE(log.find("本地监听服务无法启动"), std::string::npos) << log;
    EXPECT_EQ(program_->Read().count("signon"), 0u) << "the operator's part never started";
}

// The bytes of a request body through the listener, and the reply's bytes.
struct RawAnswer {
    bool answered = false;
    std::string body;
};

RawAnswer PostBytes(int port, const std::string& body) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(120, 0);
    auto result = client.Post("/", body, "text/xml");
    if (!result) return {};
    return {true, result->body};
}

// Every double-byte code of GBK that the system's converter reads and writes
// back unchanged.
std::vector<std::string> GbkCodes() {
    std::vector<std::string> codes;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
            std::string utf8, back;
            if (!platform::ConvertText(gbk, "GBK", "UTF-8", utf8) || !platform::Utf8ToGbkExactly(utf8, back)) continue;
            if (back == gbk) codes.push_back(gbk);
        }
    }
    return codes;
}

// Text bound to the bank arrives as the company wrote it or not at all: a
// character GBK cannot hold is refused, naming its field, with nothing sent;
// every character of GBK travels there and back byte for byte.
TEST_F(MainProgramProcess, TextReachesTheBankExactlyOrIsRefused) {
    StartSignedOn();
    if (HasFatalFailure()) return;

    // The bank echoes the account of a balance query: 16 characters (32
    // bytes, the field's limit) at a time, through the whole range.
    const std::vector<std::string> codes = GbkCodes();
    ASSERT_GT(codes.size(), 21000u);
    const int queriesBefore = bank_->Arrivals("QNQRYBAL");
    std::size_t mismatched = 0;
    for (std::size_t first = 0; first < codes.size(); first += 16) {
        std::string account;
        for (std::size_t i = first; i < std::min(codes.size(), first + 16); ++i) account += codes[i];
        const RawAnswer answer =
            PostBytes(listenerPort_, "<?xml version=\"1.0\" encoding=\"GBK\"?><stream><action>QNQRYBAL</action>"
                                     "<acctNo>" + account + "</acctNo></stream>");
        ASSERT_TRUE(answer.answered) << first;
        if (answer.body.find("<acctNo>" + account + "</acctNo>") == std::string::npos && ++mismatched <= 5) {
            ADD_FAILURE() << "characters from " << first << ": " << platform::GbkToUtf8(answer.body);
        }
    }
    EXPECT_EQ(mismatched, 0u);
    EXPECT_EQ(bank_->Arrivals("QNQRYBAL") - queriesBefore, static_cast<int>((codes.size() + 15) / 16));

    const struct {
        const char* what;
        const char* recName;
    } refused[] = {
        {"emoji", "示范\xF0\x9F\x98\x80贸易"},
        {"U+3400", "示范\xE3\x90\x80贸易"},
        {"no-break space", "示范\xC2\xA0贸易"},
    };
    for (const auto& c : refused) {
        const RawAnswer answer = PostBytes(
            listenerPort_, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><stream><action>QNPAYMNT</action>"
                                       "<payAcct>6222020000000001</payAcct><recAcct>6222020000000002</recAcct>"
                                       "<recName>") +
                               c.recName + "</recName><amount>1.00</amount></stream>");
        ASSERT_TRUE(answer.answered) << c.what;
        const ebank::EBStream reply(platform::GbkToUtf8(answer.body));
        EXPECT_EQ(reply.GetValue("status"), "ET16119") << c.what << ": " << reply.ToString();
        EXPECT_NE(reply.GetValue("statusText").find("recName"), std::string::npos) << c.what;
    }
    EXPECT_EQ(bank_->Arrivals("QNPAYMNT"), 0);
    // The same payment in GBK's own characters is carried.
    EXPECT_EQ(Post("<action>QNPAYMNT</action><payAcct>6222020000000001</payAcct><recAcct>6222020000000002</recAcct>"
                   "<recName>示范贸易</recName><amount>1.00</amount>"),
              "AAAAAAA");
    EXPECT_EQ(bank_->Arrivals("QNPAYMNT"), 1);
}

}  // namespace
