#include "tests/server/signed_on_process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "ebank/ebstream.h"
#include "tests/e2e/demo_messages.h"

extern char** environ;

namespace signed_on {

namespace {

namespace fs = std::filesystem;

constexpr auto kPollInterval = std::chrono::milliseconds(50);

}  // namespace

ReservedLoopbackPort::ReservedLoopbackPort() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int yes = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (socket_ >= 0 && ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes)) == 0 &&
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port_ = ntohs(address.sin_port);
    }
}

ReservedLoopbackPort::~ReservedLoopbackPort() {
    if (socket_ >= 0) ::close(socket_);
}

void PrepareTree(e2e::StagedTree& tree, const banksim::harness::BanksimProcess& bank, int listenerPort) {
    tree.SetSysConfig("APPLICATION.COMM", "HOST0", bank.Host0());
    ebank::EBStream settings(tree.Decrypted("SysData/QNSYSCFG.XML"));
    settings.SetField("ListionPort", std::to_string(listenerPort));
    tree.SetEncrypted("SysData/QNSYSCFG.XML", settings.ToString());
}

RunningProgram::RunningProgram(const e2e::StagedTree& tree, const std::vector<std::string>& extraArguments)
    : report_(tree.Root() + "operator.report") {
    const std::string program = tree.Bin() + "QnServer";
    fs::copy_file(SIGNED_ON_PROGRAM, program, fs::copy_options::overwrite_existing);
    std::vector<std::string> arguments = {program,        "--org-no",   "91110000MA00DEMO01", "--down-code",
                                          "20240001",     "--password", e2e::kPassword,       "--report",
                                          report_};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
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

RunningProgram::~RunningProgram() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

bool RunningProgram::Running() {
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
}

Report RunningProgram::Read() const {
    Report values;
    std::istringstream lines(e2e::ReadFile(report_));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

bool RunningProgram::WaitFor(const std::function<bool(const Report&)>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition(Read())) return true;
        if (!Running()) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return false;
}

bool RunningProgram::WaitForSignedOn() {
    return WaitFor([](const Report& r) {
        if (!r.count("signon") || r.at("signon") != "ok" || !r.count("minimized")) return false;
        const bool away = r.at("visible") == "0" || r.at("minimized") == "1";
        return away && r.at("keepAlive") == "1";
    });
}

void RunningProgram::Signal(int number) const { ::kill(pid_, number); }

void RunningProgram::AskForKeepAlive() const { std::ofstream(report_ + ".keepalive") << "1"; }

int RunningProgram::WaitForExit() {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(kPollInterval);
    }
    return status_;
}

std::string RunningProgram::Output() const { return e2e::ReadFile(output_); }

std::string Describe(const Report& report) {
    std::string text;
    for (const auto& [key, value] : report) text += key + "=" + value + "; ";
    return text;
}

}  // namespace signed_on
