#pragma once
// A web server on a free loopback port for the network check's tests: plain
// HTTP, or HTTPS with banksim's staged TLS identity. Every GET gets the
// scripted answer; the server records what it was asked.

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace servertest {

// <build>/banksim/identity/<file>: the demo CA "ca.pem", "tls.crt", "tls.key" ...
std::string BankIdentityFile(const std::string& file);

class CheckServer {
public:
    struct Seen {
        std::string method;
        std::string target;              // as on the request line
        std::string proxyAuthorization;  // "" without one
    };

    explicit CheckServer(bool https = false);
    ~CheckServer();
    CheckServer(const CheckServer&) = delete;
    CheckServer& operator=(const CheckServer&) = delete;

    // Binds 127.0.0.1 on a free port and serves until destroyed; false when
    // it cannot.
    bool Start();
    int Port() const { return port_; }
    std::string Host0() const { return "127.0.0.1:" + std::to_string(port_); }

    // Every GET gets this status and body (200 and "" at first).
    void Answer(int status, const std::string& body);
    // Every GET announces `declared` bytes, sends the body and hangs up.
    void BreakOff(std::size_t declared, const std::string& body);

    std::vector<Seen> Requests() const;

private:
    struct Script {
        int status = 200;
        std::string body;
        std::size_t declared = 0;  // 0: the body is whole
    };

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    Script script_;
    std::vector<Seen> seen_;
};

}  // namespace servertest
