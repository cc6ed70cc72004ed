/*
 * Runs the bank simulator as a child process and steers it over loopback HTTP. StartOn forks and
 * execs the binary, then polls until the ready file gives both ports and the admin token and a
 * ping gets through; the admin switches and statistics depend on those values. Stop, Kill,
 * Restart, the destructor and a start that timed out all end the child through Reap, which
 * collects it and clears the ports. A positive pid_ is the sole mark of a running child, and no
 * lock guards it or the ports.
 */
#include "banksim/testing/banksim_process.h"

#include <httplib.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace banksim::harness {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kStopTimeout = std::chrono::seconds(20);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// A file that cannot be opened gives an empty string, not an error. The start loop relies on this
// while the ready file does not exist yet.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Splits at the first '=', so "a=b=c" gives key "a" with value "b=c". Lines without '=' are
// skipped, and the last of several equal keys wins.
std::map<std::string, std::string> KeyValueLines(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

std::string MakeWorkFolder() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp writes the chosen letters over the X's in place, so it needs this writable copy,
    // which afterwards holds the real path. An empty TMPDIR counts as unset.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/banksim.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return std::string();
    return pattern;
}

// SIGSTOP takes effect a moment after kill() returns: every thread of the
// process shows state T once it has.
bool AllThreadsStopped(pid_t pid) {
    std::error_code error;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const std::string stat = ReadFile((task.path() / "stat").string());
        // The command name stands in parentheses and may itself hold ')' or spaces, so the state
        // letter is looked for behind the last one: in "12 (a) b) T 1" the T stands two places
        // after the second ')'.
        const std::size_t name = stat.rfind(')');
        // A thread that ended since the listing reads as empty text and counts as not stopped;
        // Pause then simply looks again.
        if (name == std::string::npos || name + 2 >= stat.size() || stat[name + 2] != 'T') return false;
        any = true;
    }
    // A task folder that cannot be opened yields no entries, and no entries must not pass for "all
    // stopped".
    return any && !error;
}

}  // namespace

std::string BanksimBinary() { return QN_BANKSIM_BINARY; }
std::string DefaultIdentityFolder() { return QN_BANKSIM_IDENTITY_DIR; }
std::string DefaultDataFolder() { return QN_BANKSIM_DATA_DIR; }
std::string ClientSysDataFolder() { return QN_STAGE_SYSDATA_DIR; }

BanksimProcess::BanksimProcess(BanksimConfig config)
    : dataFolder_(config.dataFolder.empty() ? DefaultDataFolder() : config.dataFolder),
      identityFolder_(config.identityFolder.empty() ? DefaultIdentityFolder() : config.identityFolder),
      extraArguments_(std::move(config.extraArguments)) {}

BanksimProcess::~BanksimProcess() {
    // The child has its log and state file in the work folder, so it must be gone before the
    // folder is removed. Removal errors are dropped, as a destructor must not throw.
    Stop();
    if (!workFolder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(workFolder_, ignored);
    }
}

bool BanksimProcess::Start() { return StartOn(0); }

bool BanksimProcess::Restart() {
    // Read before Stop, because Reap sets port_ to 0. For a bank already stopped, lastPort_ has
    // the port of the run that was reaped last; when there was none it is 0, as in Start.
    const int port = Running() ? port_ : lastPort_;
    Stop();
    return StartOn(port);
}

bool BanksimProcess::StartOn(int port) {
    // A running bank is left alone, whatever port was asked for.
    if (Running()) return true;
    lastError_.clear();
    if (!std::filesystem::exists(identityFolder_ + "/tls.crt")) {
        lastError_ = "no bank identity in " + identityFolder_ + " (the stage step makes it)";
        return false;
    }
    // Made once and then reused, so the log and the state file outlive a restart.
    if (workFolder_.empty()) workFolder_ = MakeWorkFolder();
    if (workFolder_.empty()) {
        lastError_ = "cannot make a work folder";
        return false;
    }
    const std::string readyFile = workFolder_ + "/ready";
    const std::string logFile = workFolder_ + "/banksim.log";
    // A ready file left by an earlier run would hand the poll below old ports and an old token
    // before the new child has written its own.
    std::filesystem::remove(readyFile);

    std::vector<std::string> arguments = {BanksimBinary(), "--data", dataFolder_, "--identity", identityFolder_,
                                          "--port", std::to_string(port), "--admin-port", "0", "--ready-file", readyFile,
                                          // Kept across Restart, gone with the process object.
                                          "--state", workFolder_ + "/state.xml"};
    arguments.insert(arguments.end(), extraArguments_.begin(), extraArguments_.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `arguments`, so that vector must not change from here
    // to the exec. All of this is built before the fork, because the child should not allocate
    // memory.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The bank ends with the thread that started it, also when that one is
    // killed: a test ended by a signal leaves no bank behind.
    const pid_t parent = getpid();
    pid_ = fork();
    // The child compares getppid() with the pid taken before the fork: had the parent died before
    // prctl took effect, no death signal would ever come.
    if (pid_ == 0) {
        // Only calls that are safe between fork and exec.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        // O_APPEND lets a restarted bank go on in the same log. The descriptors opened here close
        // at exec, while the dup2 copies on 0, 1 and 2 stay open.
        const int out = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
            dup2(out, STDERR_FILENO) < 0) {
            _exit(127);
        }
        // execve returns only when it fails. _exit then skips the exit handlers and stdio buffers
        // copied from the parent, and the poll below sees the child as ended at start.
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    if (pid_ < 0) {
        pid_ = -1;
        lastError_ = "cannot start " + BanksimBinary();
        return false;
    }

    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Looked at first in each round, so a bank that dies at once is told with its log instead
        // of after the full 30 s. waitpid has collected the child here, so pid_ must be cleared:
        // the system may give that number to another process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            lastError_ = "banksim ended at start: " + ReadLog();
            return false;
        }
        // The order matters: ReadReadyFile fills in the admin port and token that Ping uses.
        if (ReadReadyFile() && Ping()) return true;
        std::this_thread::sleep_for(kPollInterval);
    }
    lastError_ = "banksim did not answer in time: " + ReadLog();
    Stop();
    return false;
}

int BanksimProcess::Stop() { return Reap(SIGTERM); }

int BanksimProcess::Kill() { return Reap(SIGKILL); }

// Gives the raw wait status, not the exit code: an exit with code 3 comes back as 768, an end by
// SIGKILL as 9. Callers take it apart with WIFEXITED and its kin.
int BanksimProcess::Reap(int signal) {
    if (!Running()) return -1;
    kill(pid_, signal);
    kill(pid_, SIGCONT);  // a paused process cannot act on SIGTERM
    const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // SIGKILL cannot be caught or ignored, so the wait that follows may block.
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    pid_ = -1;
    // Saved before port_ is cleared, for a later Restart.
    lastPort_ = port_;
    port_ = 0;
    adminPort_ = 0;
    return status;
}

// Returns true only once every thread has been seen stopped, so a request sent afterwards meets a
// stalled bank. When the wait runs out the result is false, though SIGSTOP has been sent; Resume
// undoes it.
bool BanksimProcess::Pause() {
    if (!Running() || kill(pid_, SIGSTOP) != 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
    while (!AllThreadsStopped(pid_)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool BanksimProcess::Resume() { return Running() && kill(pid_, SIGCONT) == 0; }

// Ask while the bank runs: Reap sets port_ to 0.
std::string BanksimProcess::Host0() const { return "127.0.0.1:" + std::to_string(port_); }

std::string BanksimProcess::Url(const std::string& path) const { return "https://" + Host0() + path; }

std::string BanksimProcess::CaFile() const { return identityFolder_ + "/ca.pem"; }

std::string BanksimProcess::ReadLog() const {
    return workFolder_.empty() ? std::string() : ReadFile(workFolder_ + "/banksim.log");
}

// False until all three keys are there and both ports are positive. atoi gives 0 for text that is
// no number, which the last check refuses. The fields may already be overwritten when the result
// is false.
bool BanksimProcess::ReadReadyFile() {
    const std::map<std::string, std::string> values = KeyValueLines(ReadFile(workFolder_ + "/ready"));
    auto port = values.find("port");
    auto adminPort = values.find("admin_port");
    auto token = values.find("admin_token");
    if (port == values.end() || adminPort == values.end() || token == values.end()) return false;
    port_ = std::atoi(port->second.c_str());
    adminPort_ = std::atoi(adminPort->second.c_str());
    adminToken_ = token->second;
    return port_ > 0 && adminPort_ > 0;
}

bool BanksimProcess::Ping() {
    httplib::Client client("127.0.0.1", adminPort_);
    client.set_connection_timeout(2);
    auto result = client.Get("/admin/ping", httplib::Headers{{"X-Qn-Admin-Token", adminToken_}});
    return result && result->status == 200;
}

// False stands alike for a bank that is not running, a lost connection and any HTTP status but
// 200.
bool BanksimProcess::Admin(const std::string& path, const std::map<std::string, std::string>& parameters) {
    if (!Running()) return false;
    httplib::Client client("127.0.0.1", adminPort_);
    httplib::Params params(parameters.begin(), parameters.end());
    auto result = client.Post(path.c_str(), httplib::Headers{{"X-Qn-Admin-Token", adminToken_}}, params);
    return result && result->status == 200;
}

bool BanksimProcess::ExpireSessions() { return Admin("/admin/expire-sessions", {}); }
bool BanksimProcess::SetSessionsExpireAtOnce(bool on) { return Admin("/admin/expire-at-once", {{"on", on ? "1" : "0"}}); }
bool BanksimProcess::SetDelay(int milliseconds) { return Admin("/admin/delay", {{"ms", std::to_string(milliseconds)}}); }
bool BanksimProcess::SetStatus(const std::string& action, const std::string& status) {
    return Admin("/admin/status", {{"action", action}, {"status", status}});
}
bool BanksimProcess::SetHttpStatus(const std::string& action, int code) {
    return Admin("/admin/http-status", {{"action", action}, {"code", std::to_string(code)}});
}
bool BanksimProcess::SetGarbage(const std::string& action, bool on) {
    return Admin("/admin/garbage", {{"action", action}, {"on", on ? "1" : "0"}});
}
bool BanksimProcess::SetDrop(const std::string& action, bool on) {
    return Admin("/admin/drop", {{"action", action}, {"on", on ? "1" : "0"}});
}
bool BanksimProcess::SetRefuseTls(bool on) { return Admin("/admin/refuse-tls", {{"on", on ? "1" : "0"}}); }
bool BanksimProcess::Unlock(const std::string& userName) { return Admin("/admin/unlock", {{"user", userName}}); }
bool BanksimProcess::Reset() { return Admin("/admin/reset", {}); }

std::map<std::string, std::string> BanksimProcess::Stats() {
    if (!Running()) return {};
    httplib::Client client("127.0.0.1", adminPort_);
    auto result = client.Get("/admin/stats", httplib::Headers{{"X-Qn-Admin-Token", adminToken_}});
    if (!result || result->status != 200) return {};
    return KeyValueLines(result->body);
}

// A missing key and a failed Stats call both give 0, so a 0 alone does not prove that the bank
// counted nothing.
int BanksimProcess::StatNumber(const std::string& key) {
    const std::map<std::string, std::string> stats = Stats();
    auto it = stats.find(key);
    return it == stats.end() ? 0 : std::atoi(it->second.c_str());
}

int BanksimProcess::Count(const std::string& action) { return StatNumber("count." + action); }

int BanksimProcess::Arrivals(const std::string& action) { return StatNumber("arrived." + action); }

}  // namespace banksim::harness
