// The listener's memory under a burst of large bodies: a child process runs
// the listener in front of the real request handler (day log on, a core that
// answers after a pause, as a slow bank would); the parent posts 40 bodies of
// 15 MB at once, then reads the child's peak and settled resident memory.
//
//   listener_memory bodies=40 body_mb=15 peak_rss_mb=X settled_rss_mb=Y answered=A busy=B
//
// --bodies N and --body-mb M change the burst; --gbk declares the bodies GBK
// (read through the converter); --smoke runs a small one.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ebank/ebstream.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "server/Qncoreclient.h"
#include "server/Qnhttpreq.h"
#include "server/Qnlistener.h"
#include "server/Qnlistener_settings.h"
#include "server/Qnrequesthandler.h"

namespace {

using namespace std::chrono_literals;

// As long as a slow bank takes: the bodies of a burst are all in flight.
constexpr auto kBankPause = 2000ms;
// Time for the memory of a burst to go back before it is read.
constexpr auto kSettle = 2000ms;

class PausingCore : public QnCoreClient {
public:
    bool IsLoggedIn() const override { return true; }
    std::string Transact(const std::string&) override {
        std::this_thread::sleep_for(kBankPause);
        return "<stream><status>AAAAAAA</status></stream>";
    }
    void ReLogin() override {}
    bool Logout() override { return true; }
    void EndSession(const std::string&) override {}
};

long KibibytesOf(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key + ":", 0) == 0) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
    }
    return -1;
}

// The listener's process: writes its port to `report`, serves until `hold`
// closes.
[[noreturn]] void RunListener(int report, int hold, const std::string& logFolder) {
    gLogFolder = logFolder;
    gSysCfgRow.SetField(ebank::Field("Version", "3"));
    PublishListenerSettings();
    PausingCore core;
    TQnHttpReq processor(core);
    TQnRequestHandler handler(processor, core);
    TQnListener listener(handler);
    listener.SetBindAddress("127.0.0.1");
    listener.SetPort(0);
    std::string error;
    int port = 0;
    if (listener.Start(error)) port = listener.Port();
    if (port == 0) std::fprintf(stderr, "listener: %s\n", error.c_str());
    (void)!::write(report, &port, sizeof(port));
    char ignored;
    while (::read(hold, &ignored, 1) > 0) {
    }
    listener.Stop();
    std::_Exit(0);
}

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// Posts the request on a connection of its own; the HTTP status, 0 when none.
int PostOnce(int port, const std::string& request) {
    const int fd = Connect(port);
    if (fd < 0) return 0;
    std::size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    char piece[4096];
    for (ssize_t n; (n = ::recv(fd, piece, sizeof(piece), 0)) > 0;) answer.append(piece, static_cast<std::size_t>(n));
    ::close(fd);
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    int bodies = 40;
    int bodyMb = 15;
    bool gbk = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--smoke") {
            bodies = 4;
            bodyMb = 1;
        } else if (argument == "--gbk") {
            gbk = true;
        } else if (argument == "--bodies" && i + 1 < argc) {
            bodies = std::atoi(argv[++i]);
        } else if (argument == "--body-mb" && i + 1 < argc) {
            bodyMb = std::atoi(argv[++i]);
        }
    }
    const std::filesystem::path logFolder =
        std::filesystem::temp_directory_path() / ("qn-listener-memory-" + std::to_string(::getpid()));
    std::filesystem::create_directories(logFolder);

    int report[2];
    int hold[2];
    if (::pipe(report) != 0 || ::pipe(hold) != 0) return 1;
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child == 0) {
        ::close(report[0]);
        ::close(hold[1]);
        RunListener(report[1], hold[0], logFolder.string() + "/");
    }
    ::close(report[1]);
    ::close(hold[0]);
    int port = 0;
    if (::read(report[0], &port, sizeof(port)) != sizeof(port)) port = 0;

    int answered = 0;
    int busy = 0;
    long peakKb = -1;
    long settledKb = -1;
    if (port > 0) {
        const std::string field(static_cast<std::size_t>(bodyMb) * 1000 * 1000, 'a');
        const std::string body =
            std::string(gbk ? "<?xml version=\"1.0\" encoding=\"GBK\"?>" : "") + "<stream><action>QNQRYBAL</action><acctNo>6222</acctNo><memo>" + field + "</memo></stream>";
        const std::string request = "POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body;
        std::vector<int> statuses(static_cast<std::size_t>(bodies), 0);
        std::vector<std::thread> callers;
        for (int i = 0; i < bodies; ++i) {
            callers.emplace_back([&, i] { statuses[static_cast<std::size_t>(i)] = PostOnce(port, request); });
        }
        for (std::thread& caller : callers) caller.join();
        for (const int status : statuses) {
            if (status == 200) ++answered;
            if (status == 503) ++busy;
        }
        std::this_thread::sleep_for(kSettle);
        peakKb = KibibytesOf(child, "VmHWM");
        settledKb = KibibytesOf(child, "VmRSS");
    }
    ::close(hold[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::error_code ignored;
    std::filesystem::remove_all(logFolder, ignored);
    if (port <= 0 || peakKb < 0) {
        std::fprintf(stderr, "listener_memory: the listener did not start\n");
        return 1;
    }
    std::printf("listener_memory bodies=%d body_mb=%d%s peak_rss_mb=%ld settled_rss_mb=%ld answered=%d busy=%d\n",
                bodies, bodyMb, gbk ? " encoding=GBK" : "", peakKb / 1024, settledKb / 1024, answered, busy);
    return answered + busy == bodies ? 0 : 1;
}
