// QnServer as a process, offscreen, in an installation tree of its own and
// against a banksim of the test's own: an operator downloads the cloud
// certificate and signs on through the windows; then the bank ends the
// session in the ways it does, or the system asks the program to end.

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "banksim/testing/banksim_process.h"
#include "ebank/ebstream.h"
#include "platform/text_codec.h"
#include "tests/e2e/demo_messages.h"
#include "tests/e2e/staged_tree.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Report = std::map<std::string, std::string>;

// Generous limits for "does not hang"; nothing here measures speed.
constexpr auto kWaitLimit = std::chrono::seconds(120);
constexpr auto kPollInterval = std::chrono::milliseconds(50);

const std::string kBalanceQuery = "<action>QNQRYBAL</action><acctNo>6222020000000001</acctNo>";

int FreeLoopbackPort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(socket);
    return port;
}

// The program with its operator (tests/server/fixture/signed_on_program.cpp),
// copied into the tree's Bin folder as its QnServer, so that it finds the
// tree as the program does. Killed at the end when it still runs.
class RunningProgram {
public:
    explicit RunningProgram(const e2e::StagedTree& tree) : report_(tree.Root() + "operator.report") {
        const std::string program = tree.Bin() + "QnServer";
        fs::copy_file(SIGNED_ON_PROGRAM, program, fs::copy_options::overwrite_existing);
        std::vector<std::string> arguments = {program,        "--org-no",   "91110000MA00DEMO01", "--down-code",
                                              "20240001",     "--password", e2e::kPassword,       "--report",
                                              report_};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen"};
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::string(*entry).rfind("QT_QPA_PLATFORM=", 0) != 0) environment.emplace_back(*entry);
        }
        // Qt's runtime folder inside the tree, so that it goes with the tree.
        if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
            const std::string runtime = tree.Root() + "runtime";
            fs::create_directories(runtime);
            fs::permissions(runtime, fs::perms::owner_all);
            environment.push_back("XDG_RUNTIME_DIR=" + runtime);
        }
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        const std::string output = tree.Root() + "qnserver.out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        output_ = output;
    }
    ~RunningProgram() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Running() {
        if (pid_ <= 0) return false;
        if (::waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = -1;
        return pid_ > 0;
    }
    Report Read() const {
        Report values;
        std::istringstream lines(e2e::ReadFile(report_));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t equals = line.find('=');
            if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return values;
    }
    // Until the report shows what the condition wants; false when the program
    // ended first or the limit passed.
    bool WaitFor(const std::function<bool(const Report&)>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition(Read())) return true;
            if (!Running()) return false;
            std::this_thread::sleep_for(kPollInterval);
        }
        return false;
    }
    void Signal(int number) const { ::kill(pid_, number); }
    void AskForKeepAlive() const { std::ofstream(report_ + ".keepalive") << "1"; }
    // The exit status as waitpid gives it; -1 when it did not end in time.
    int WaitForExit() {
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        while (Running()) {
            if (std::chrono::steady_clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(kPollInterval);
        }
        return status_;
    }
    pid_t Pid() const { return pid_; }
    std::string Output() const { return e2e::ReadFile(output_); }

private:
    std::string report_;
    std::string output_;
    pid_t pid_ = -1;
    int status_ = 0;
};

std::string Describe(const Report& report) {
    std::string text;
    for (const auto& [key, value] : report) text += key + "=" + value + "; ";
    return text;
}

class MainProgramProcess : public ::testing::Test {
protected:
    // banksim with these arguments, the tree pointed at it with a listener
    // port of its own, and the program signed on and in the tray.
    // `prepare` changes the tree before the program starts.
    void StartSignedOn(const std::vector<std::string>& bankArguments = {},
                       const std::function<void(e2e::StagedTree&)>& prepare = {}) {
        StartProgram(bankArguments, prepare);
        if (HasFatalFailure()) return;
        const bool signedOn = program_->WaitFor([](const Report& r) {
            if (!r.count("signon") || r.at("signon") != "ok" || !r.count("minimized")) return false;
            // In the tray, or minimised where the desktop has none (offscreen).
            const bool away = r.at("visible") == "0" || r.at("minimized") == "1";
            return away && r.at("keepAlive") == "1";
        });
        ASSERT_TRUE(signedOn) << Describe(program_->Read()) << program_->Output();
        ASSERT_EQ(program_->Read().at("menus"), "0001");
    }

    // The same up to the program's start, without waiting for anything.
    void StartProgram(const std::vector<std::string>& bankArguments = {},
                      const std::function<void(e2e::StagedTree&)>& prepare = {}) {
        banksim::harness::BanksimConfig config;
        config.extraArguments = bankArguments;
        bank_ = std::make_unique<banksim::harness::BanksimProcess>(config);
        ASSERT_TRUE(bank_->Start()) << bank_->LastError();
        tree_ = std::make_unique<e2e::StagedTree>();
        tree_->SetSysConfig("APPLICATION.COMM", "HOST0", bank_->Host0());
        listenerPort_ = FreeLoopbackPort();
        ASSERT_GT(listenerPort_, 0);
        ebank::EBStream settings(tree_->Decrypted("SysData/QNSYSCFG.XML"));
        settings.SetField("ListionPort", std::to_string(listenerPort_));
        tree_->SetEncrypted("SysData/QNSYSCFG.XML", settings.ToString());
        if (prepare) prepare(*tree_);

        program_ = std::make_unique<RunningProgram>(*tree_);
        ASSERT_TRUE(program_->Running()) << program_->Output();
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
        const int logoutsBefore = bank_->Count("QNLOGOUT");
        for (const Request& request : c.requests) EXPECT_EQ(Post(request.fields), request.status);
        if (c.keepAlive) program_->AskForKeepAlive();
        EXPECT_EQ(bank_->Count("QNLOGOUT") - logoutsBefore, c.logouts);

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
    // The listener's port held by another program.
    const int busy = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(busy, 0);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{busy};
    StartProgram({}, [&busy](e2e::StagedTree& tree) {
        ebank::EBStream settings(tree.Decrypted("SysData/QNSYSCFG.XML"));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(settings.GetValue("ListionPort"))));
        ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(::listen(busy, 1), 0);
    });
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

}  // namespace
