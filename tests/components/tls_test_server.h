#pragma once
// A TLS peer that is not banksim: "openssl s_server" on a free loopback port
// with a certificate made for the test, for the handshakes banksim does not
// offer (another host name, an old protocol, weak suites, renegotiation). Its
// process and files go with it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "openssl_cli.h"

extern char** environ;

namespace safecom_test {

class TlsTestServer {
public:
    // A CA, and a server certificate it issued with that subjectAltName
    // (e.g. "IP:127.0.0.1", "DNS:bank.other.example").
    // keyAlgorithm is what "openssl req -newkey" is given for the server's key.
    explicit TlsTestServer(const std::string& subjectAltName, const std::string& keyAlgorithm = "rsa:2048") {
        caKey_ = files_.Path("ca.key");
        caPem_ = files_.Path("ca.pem");
        serverKey_ = files_.Path("server.key");
        serverPem_ = files_.Path("server.pem");
        const std::string request = files_.Path("server.csr");
        const std::string extensions = files_.Write("server.ext", "subjectAltName=" + subjectAltName + "\n");
        openssl_cli::Run("req -x509 -newkey rsa:2048 -nodes -keyout '" + caKey_ + "' -out '" + caPem_ +
                         "' -subj /CN=TestTlsCA -days 2 -addext basicConstraints=critical,CA:TRUE"
                         " -addext keyUsage=critical,keyCertSign");
        openssl_cli::Run("req -new -newkey " + keyAlgorithm + " -nodes -keyout '" + serverKey_ + "' -subj /CN=bank -out '" +
                         request + "'");
        openssl_cli::Run("x509 -req -in '" + request + "' -CA '" + caPem_ + "' -CAkey '" + caKey_ +
                         "' -set_serial 2 -days 2 -extfile '" + extensions + "' -out '" + serverPem_ + "'");
    }

    ~TlsTestServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) ::close(output_);
        if (input_ >= 0) ::close(input_);
    }

    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    const std::string& CaFile() const { return caPem_; }
    const std::string& CertFile() const { return serverPem_; }
    const std::string& KeyFile() const { return serverKey_; }

    // Reverse: s_server echoes each line reversed. Interactive: it prints
    // what it reads and takes commands and data on its input (Type).
    enum class Mode { Reverse, Interactive };

    // Starts s_server with the further options; false when it did not say
    // where it listens within the deadline.
    bool Start(const std::vector<std::string>& options, Mode mode = Mode::Reverse) {
        std::vector<std::string> arguments = {"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", serverPem_,
                                              "-key", serverKey_};
        if (mode == Mode::Reverse) arguments.push_back("-rev");
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);

        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        int inputEnds[2] = {-1, -1};
        if (mode == Mode::Interactive) {
            if (::pipe2(inputEnds, O_CLOEXEC) != 0) return false;
            posix_spawn_file_actions_adddup2(&actions, inputEnds[0], STDIN_FILENO);
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        }
        const int spawned = ::posix_spawnp(&pid_, "openssl", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        output_ = pipeEnds[0];
        if (inputEnds[0] >= 0) ::close(inputEnds[0]);
        input_ = inputEnds[1];
        if (spawned != 0) {
            pid_ = -1;
            return false;
        }
        // "ACCEPT 127.0.0.1:<port>" names the port it took.
        if (!WaitFor("ACCEPT") || !WaitFor("\n", text_.find("ACCEPT"))) return false;
        const std::size_t colon = text_.find(':', text_.find("ACCEPT"));
        if (colon == std::string::npos) return false;
        port_ = std::stoi(text_.substr(colon + 1));
        return port_ > 0;
    }

    // Waits (20 s at most) until what s_server printed holds the text at or
    // after that position.
    bool WaitFor(const std::string& wanted, std::size_t from = 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (text_.find(wanted, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline || text_.size() > (1u << 20)) return false;
            pollfd wait{output_, POLLIN, 0};
            if (::poll(&wait, 1, 200) <= 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got <= 0) return false;
            text_.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    // What s_server printed so far.
    const std::string& Printed() const { return text_; }

    // A line on an interactive s_server's input: "r" renegotiates.
    bool Type(const std::string& line) {
        const std::string text = line + "\n";
        return input_ >= 0 && ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    std::string Host0() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    openssl_cli::TempFiles files_;
    std::string caKey_, caPem_, serverKey_, serverPem_;
    pid_t pid_ = -1;
    int output_ = -1;
    int input_ = -1;
    int port_ = 0;
    std::string text_;
};

}  // namespace safecom_test
