#pragma once
// TQnListener: the local HTTP or HTTPS listener of the company's software.
// A few threads carry every connection's reading and writing; the handler of
// each request runs on one of a bounded number of request threads. The main
// window sets its port and protocol, starts and stops it; what happens to
// each request is the handler's.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/Qnhttp_exchange.h"

class ListenerRuntime;
class TQnRequestHandler;

class TQnListener {
public:
    // Decides whether the caller is served at all: a refused caller is
    // closed as it is accepted, before a byte is read.
    using Admission = std::function<bool(const std::string& remoteIp)>;
    // Given the exchange to keep: its body moves on without a copy.
    using Handler = std::function<HttpAnswer(HttpExchange)>;
    // The answer for a request the listener itself cannot carry: 413 for a
    // body beyond kMaxRequestBytes, 503 for one beyond the room left of
    // kMaxBodyBytesInFlight, 500 for a handler that failed.
    using FailureAnswer = std::function<HttpAnswer(int httpStatus)>;

    static constexpr int kDefaultPort = 9876;
    static constexpr int kListenQueue = 200;
    // A body beyond this gets 413; a header block beyond this gets 400.
    static constexpr std::size_t kMaxRequestBytes = 16 * 1024 * 1024;
    static constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
    // The time a request has from its first byte to its last (headers and
    // body together); a caller slower than that is closed.
    static constexpr std::chrono::milliseconds kRequestDeadline{30000};
    // A connection without a request for this long is closed.
    static constexpr std::chrono::milliseconds kKeepAlive{5000};
    static constexpr int kKeepAliveMaxRequests = 1000;
    // The time an answer has to be taken by its caller.
    static constexpr std::chrono::milliseconds kWriteDeadline{30000};
    // Open connections beyond this are closed as they are accepted.
    static constexpr std::size_t kMaxConnections = 4096;
    // The bytes of request bodies being read or carried, of all connections
    // together (a chunked body counts as kMaxRequestBytes); a request whose
    // body does not fit beside them gets 503.
    static constexpr std::size_t kMaxBodyBytesInFlight = 256 * 1024 * 1024;
    // Threads that read and write, and threads that run requests.
    static constexpr int kNetworkThreads = 2;
    static constexpr int kRequestThreads = 32;
    // The longest a stop waits for requests still running in the handler.
    static constexpr std::chrono::milliseconds kTerminateWait{10000};

    TQnListener(Admission admit, Handler handle, FailureAnswer failure = {});
    // The program's listener: the whitelist admits, the handler serves.
    explicit TQnListener(TQnRequestHandler& handler);
    // Waits for requests a stop left running.
    ~TQnListener();
    TQnListener(const TQnListener&) = delete;
    TQnListener& operator=(const TQnListener&) = delete;

    // Take effect at the next start. Port 0 takes any free port.
    void SetPort(int port);
    // HTTPS (TLS 1.2 and later) with the PEM key and certificate files;
    // plain HTTP otherwise.
    void SetProtocol(bool https, const std::string& keyFile, const std::string& crtFile);
    // Every local address ("0.0.0.0") unless set.
    void SetBindAddress(const std::string& address);
    // kRequestDeadline unless set.
    void SetRequestDeadline(std::chrono::milliseconds deadline);

    // Activates the listener; false, with the reason, when the TLS files
    // cannot be used, the port cannot be bound or no threads can be had.
    // Starting an active listener does nothing.
    bool Start(std::string& error);
    // Stops accepting and closes every connection; waits at most
    // kTerminateWait for requests running in the handler.
    void Stop();
    bool IsActive() const;
    // The configured port, or after a start the bound one.
    int Port() const;
    bool IsHttps() const;
    // Requests of the running listener whose callers left while they waited
    // for a request thread, so they were not carried.
    std::size_t AbandonedRequests() const;

    // Whether a listening socket can be bound on the port at the address.
    static bool PortIsFree(int port, const std::string& address = "0.0.0.0");

private:
    Admission admit_;
    Handler handle_;
    FailureAnswer failure_;

    mutable std::mutex mutex_;  // start and stop from any thread
    int port_ = kDefaultPort;
    bool https_ = false;
    std::string keyFile_;
    std::string crtFile_;
    std::string bindAddress_ = "0.0.0.0";
    std::chrono::milliseconds requestDeadline_ = kRequestDeadline;
    std::unique_ptr<ListenerRuntime> runtime_;
    // Stopped runtimes whose requests outlived the wait.
    std::vector<std::unique_ptr<ListenerRuntime>> retired_;
};
