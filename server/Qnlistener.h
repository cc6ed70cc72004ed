#pragma once
// TQnListener: the local HTTP or HTTPS listener of the company's software,
// one thread per connection. The main window sets its port and protocol,
// starts and stops it; what happens to each request is the handler's.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/Qnhttp_exchange.h"

namespace httplib {
class Server;
}
class TQnRequestHandler;

class TQnListener {
public:
    // Decides before the body is read whether the caller is served at all;
    // a refused caller gets 403.
    using Admission = std::function<bool(const std::string& remoteIp)>;
    using Handler = std::function<HttpAnswer(const HttpExchange&)>;

    // The listener's limits: a body beyond kMaxRequestBytes gets 413; an idle
    // connection is closed after kKeepAliveSeconds (a stop waits at most that
    // long for idle connections).
    static constexpr int kDefaultPort = 9876;
    static constexpr std::size_t kMaxRequestBytes = 16 * 1024 * 1024;
    static constexpr int kKeepAliveSeconds = 5;
    static constexpr int kKeepAliveMaxRequests = 1000;
    static constexpr int kListenQueue = 200;

    TQnListener(Admission admit, Handler handle);
    // The program's listener: the whitelist admits, the handler serves.
    explicit TQnListener(TQnRequestHandler& handler);
    ~TQnListener();
    TQnListener(const TQnListener&) = delete;
    TQnListener& operator=(const TQnListener&) = delete;

    // Take effect at the next start. Port 0 takes any free port.
    void SetPort(int port);
    // HTTPS with the PEM key and certificate files; plain HTTP otherwise.
    void SetProtocol(bool https, const std::string& keyFile, const std::string& crtFile);
    // Every local address ("0.0.0.0") unless set.
    void SetBindAddress(const std::string& address);

    // Activates the listener; false, with the reason, when the TLS files
    // cannot be used or the port cannot be bound. Starting an active
    // listener does nothing.
    bool Start(std::string& error);
    // Stops accepting, waits for the open connections and their requests.
    void Stop();
    bool IsActive() const;
    // The configured port, or after a start the bound one.
    int Port() const;
    bool IsHttps() const;

    // Whether a listening socket can be bound on the port at the address.
    static bool PortIsFree(int port, const std::string& address = "0.0.0.0");

private:
    void Configure(httplib::Server& server);

    Admission admit_;
    Handler handle_;

    mutable std::mutex mutex_;  // start and stop from any thread
    int port_ = kDefaultPort;
    bool https_ = false;
    std::string keyFile_;
    std::string crtFile_;
    std::string bindAddress_ = "0.0.0.0";
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
};
