// The unattended sign-on of QnServer: what a sign-on file may hold and be,
// and the staged program refusing the sign-ons that must fail, with the
// window's own words on its standard output.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "banksim/testing/banksim_process.h"
#include "ebank/ebstream.h"
#include "server/forms/Qnunattended.h"
#include "tests/e2e/staged_tree.h"
#include "tests/server/signed_on_process.h"

// Checks the unattended sign-on at three depths: the text parser alone, the command-line option
// with the file it names, and the whole program against a simulated bank. The first two call the
// server's functions inside the test process and compare results from tables of cases. The last
// starts the program as a child whose output goes to a file in its tree; Outcome() polls that file
// for the one line that tells the result. Only then are the bank's request counts compared, so
// they show both how far a sign-on got and that it was not tried again.
extern char** environ;

namespace {

namespace fs = std::filesystem;

TEST(UnattendedSignOnFile, ParsesItsKeysAndRefusesTheRest) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        const char* error;  // part of the reason when refused
        UnattendedSignOn expected;
    };
    // The first case mixes what must be tolerated: a comment, blanks around key and value, a
    // carriage return and an empty line. "password=a=b" must split at the first "=" and give
    // "a=b". Line numbers in reasons count from 1, and an empty password is refused with the same
    // reason as a missing one.
    const Case cases[] = {
        {"all keys, blanks and comments", "# demo\n password = Demo1234 \r\n\norg-no=91110000MA00DEMO01\ndown-code=20240001\n",
         true, "", {"Demo1234", "91110000MA00DEMO01", "20240001"}},
        {"a password alone", "password=a=b", true, "", {"a=b", "", ""}},
        {"no password", "org-no=1\n", false, "no password", {}},
        {"an empty password", "password=\n", false, "no password", {}},
        {"an unknown key", "password=x\nuser=demo01\n", false, "line 2 has an unknown key", {}},
        {"a line without =", "password=x\nDemo1234\n", false, "line 2 has no \"=\"", {}},
        {"nothing", "", false, "no password", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnattendedSignOn parsed;
        std::string error;
        // A wrong verdict ends the whole test here, because the checks below would otherwise
        // compare fields or a reason that the parser had no cause to fill.
        ASSERT_EQ(ParseUnattendedSignOn(c.text, parsed, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_EQ(error.find("Demo1234"), std::string::npos) << "a reason must not repeat the file";
            continue;
        }
        EXPECT_EQ(parsed.password, c.expected.password);
        EXPECT_EQ(parsed.orgNo, c.expected.orgNo);
        EXPECT_EQ(parsed.downCode, c.expected.downCode);
    }
}

class UnattendedSignOnOption : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder.
        // Within one process the tests run in turn, and TearDown removes the folder between them.
        folder_ = fs::temp_directory_path() / ("unattended-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Write(const std::string& name, const std::string& text, fs::perms mode) {
        const fs::path path = folder_ / name;
        e2e::WriteFile(path.string(), text);
        // Replaces the mode as a whole after writing, so the file has exactly the bits the case
        // asks for, whatever the umask was.
        fs::permissions(path, mode);
        return path.string();
    }

    fs::path folder_;
};

TEST_F(UnattendedSignOnOption, TakesOnlyAFileOfItsOwnersAlone) {
    const auto owner = fs::perms::owner_read | fs::perms::owner_write;
    const std::string good = Write("good", "password=Demo1234\n", owner);
    const std::string shared = Write("shared", "password=Demo1234\n", owner | fs::perms::group_read);
    const std::string readable = Write("readable", "password=Demo1234\n", owner | fs::perms::others_read);
    // 12 bytes before the filler, 5000 of filler and a line break make 5013 bytes, above the 4096
    // allowed. The excess is a comment after a valid password, so size is the only ground for
    // refusing it.
    const std::string large = Write("large", "password=x\n#" + std::string(5000, 'x') + "\n", owner);
    const fs::path link = folder_ / "link";
    // The link leads to the file that is accepted under its own name, so a refusal can only come
    // from its being a link.
    fs::create_symlink(good, link);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool ok;
        bool present;
        const char* error;
    };
    // `ok` and `present` differ in the first case: without the option the call succeeds and leaves
    // no sign-on, which is how an ordinary start looks. In the last case the option is the final
    // argument, so a reader that took the next one unchecked would reach the terminating null.
    const Case cases[] = {
        {"no option", {"QnServer", "-platform", "offscreen"}, true, false, ""},
        {"the owner's file", {"QnServer", "--sign-on-from", good}, true, true, ""},
        {"readable by the group", {"QnServer", "--sign-on-from", shared}, false, false, "open to other users"},
        {"readable by others", {"QnServer", "--sign-on-from", readable}, false, false, "open to other users"},
        {"larger than 4 KiB", {"QnServer", "--sign-on-from", large}, false, false, "larger than 4 KiB"},
        {"a symbolic link", {"QnServer", "--sign-on-from", link.string()}, false, false, "cannot be used"},
        {"a missing file", {"QnServer", "--sign-on-from", (folder_ / "none").string()}, false, false, "cannot be used"},
        {"no file named", {"QnServer", "--sign-on-from"}, false, false, "needs a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // argv needs writable characters and the case is const, hence the copy. The pointers lead
        // into these strings, so the vector must not change until the call is over; the closing
        // null is not counted in the argument count.
        std::vector<std::string> arguments = c.arguments;
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::optional<UnattendedSignOn> signOn;
        std::string error;
        EXPECT_EQ(ReadUnattendedSignOnOption(static_cast<int>(arguments.size()), argv.data(), signOn, error), c.ok)
            << error;
        EXPECT_EQ(signOn.has_value(), c.present);
        if (!c.ok) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
        if (c.present) {
            EXPECT_EQ(signOn->password, "Demo1234");
        }
    }
}

// The staged QnServer of a tree of its own, offscreen, with a sign-on file;
// killed at the end when it still runs.
class UnattendedProgram {
public:
    UnattendedProgram(const e2e::StagedTree& tree, const std::string& signOnFile) : output_(tree.Root() + "out") {
        std::vector<std::string> arguments = {tree.Bin() + "QnServer", "--sign-on-from", signOnFile};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + tree.Root() + "runtime"};
        fs::create_directories(tree.Root() + "runtime");
        // The runtime folder of a session is expected to be open to its owner alone, so the mode
        // is set explicitly and not left to the umask.
        fs::permissions(tree.Root() + "runtime", fs::perms::owner_all);
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            // The two names set above are left out of the inherited entries, so that each occurs
            // once and the child cannot pick up the desktop's value. rfind with position 0 matches
            // only at the start of the text.
            if (text.rfind("QT_QPA_PLATFORM=", 0) != 0 && text.rfind("XDG_RUNTIME_DIR=", 0) != 0) environment.push_back(text);
        }
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The actions run in the child in the order they were added: standard output must already
        // be the file when standard error is made a copy of it, or the errors would go to the
        // test's own output.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        // After a failed spawn the pid is unspecified. With -1, Outcome() returns "" at once,
        // Running() is false and the destructor does nothing.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~UnattendedProgram() {
        // kill with -1 would signal every process the user may signal, and with 0 the test's own
        // group, so neither may get past this line.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    UnattendedProgram(const UnattendedProgram&) = delete;
    UnattendedProgram& operator=(const UnattendedProgram&) = delete;

    // The outcome line without its prefix; "" when none came before the
    // program ended or the generous limit passed.
    std::string Outcome() {
        const std::string prefix = "unattended sign-on: ";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string text = Output();
            const auto at = text.find(prefix);
            // The file is read while the program writes it, so the line counts only once its line
            // break is there. "unattended sign-on: failed: x" followed by a break gives "failed:
            // x"; without the break the loop polls again.
            if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                return text.substr(at + prefix.size(), text.find('\n', at) - at - prefix.size());
            }
            if (pid_ <= 0 || ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                // The waitpid above has collected the child, and its number may be given to
                // another process; clearing it keeps the destructor from signalling that one.
                pid_ = -1;
                return "";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "";
    }
    // waitpid with WNOHANG gives 0 only while the child has not ended. Probing with signal 0 would
    // not do, since an ended child that nobody has waited for still accepts it.
    bool Running() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    std::string Output() const { return e2e::ReadFile(output_); }

private:
    std::string output_;
    pid_t pid_ = -1;
};

// A refused sign-on is told with what the window showed, and the program
// stays up for an operator, signed off.
TEST(UnattendedSignOnProgram, ASignOnThatCannotSucceedIsToldAndNotRepeated) {
    struct Case {
        const char* name;
        std::string file;
        const char* shown;  // part of the failure line
        int downloads;      // ESCERMNG the bank saw
        int logins;         // QNUSRLGN the bank saw
    };
    // The counts mark where each attempt stops. A wrong password is noticed only after the
    // certificate was downloaded, so 1 and 1; without a download code nothing is asked of the
    // bank, 0 and 0; an unknown code fails at the download, 1 and 0. A repeated attempt would
    // raise a count.
    const Case cases[] = {
        {"a wrong password", "password=Wrong999\norg-no=91110000MA00DEMO01\ndown-code=20240001\n", "密码错误", 1, 1},
        {"no certificate and no download code", "password=Demo1234\n", "no certificate", 0, 0},
        {"an unknown download code", "password=Demo1234\norg-no=91110000MA00DEMO01\ndown-code=99999999\n", "下载证书失败", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bank and tree for each case start the counts at zero and keep a certificate
        // downloaded in one case from helping the next. They are declared before the program, so
        // they are destroyed after it has been killed.
        banksim::harness::BanksimProcess bank(banksim::harness::BanksimConfig{});
        ASSERT_TRUE(bank.Start()) << bank.LastError();
        e2e::StagedTree tree;
        const signed_on::ReservedLoopbackPort listenerPort;
        ASSERT_GT(listenerPort.Port(), 0);
        signed_on::PrepareTree(tree, bank, listenerPort.Port());
        const std::string file = tree.Root() + "signon";
        e2e::WriteFile(file, c.file);
        // The option refuses a file that others may read, so without this mode the case could fail
        // for the wrong reason.
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        UnattendedProgram program(tree, file);
        const std::string outcome = program.Outcome();
        EXPECT_EQ(outcome.rfind("failed: ", 0), 0u) << outcome << "\n" << program.Output();
        EXPECT_NE(outcome.find(c.shown), std::string::npos) << outcome;
        EXPECT_EQ(outcome.find("Wrong999"), std::string::npos) << "the password is never written";
        EXPECT_EQ(bank.Count("ESCERMNG"), c.downloads);
        EXPECT_EQ(bank.Count("QNUSRLGN"), c.logins);
        EXPECT_TRUE(program.Running()) << program.Output();
    }
}

}  // namespace
