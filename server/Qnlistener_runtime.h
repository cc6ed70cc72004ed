#pragma once
// One run of the local listener, from start to stop: the listening socket,
// the network threads, the request threads and the open connections.

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/Qnhttp_exchange.h"
#include "server/Qnrequest_threads.h"

struct ListenerLimits {
    std::chrono::milliseconds requestDeadline;
    std::chrono::milliseconds keepAlive;
    std::chrono::milliseconds writeDeadline;
    std::size_t maxHeaderBytes;
    std::size_t maxBodyBytes;
    int maxRequestsPerConnection;
    std::size_t maxConnections;
    std::size_t maxBodyBytesInFlight;  // of every connection together
};

struct ListenerServices {
    std::function<bool(const std::string&)> admit;
    std::function<HttpAnswer(HttpExchange)> handle;
    std::function<HttpAnswer(int)> failure;
};

class ListenerRuntime;

// A share of the budget for request bodies in flight, given back when the
// lease goes (with the body it stands for).
class BodyLease {
public:
    BodyLease() = default;
    BodyLease(ListenerRuntime* runtime, std::size_t bytes) : runtime_(runtime), bytes_(bytes) {}
    BodyLease(BodyLease&& other) noexcept : runtime_(std::exchange(other.runtime_, nullptr)), bytes_(other.bytes_) {}
    BodyLease& operator=(BodyLease&& other) noexcept;
    BodyLease(const BodyLease&) = delete;
    BodyLease& operator=(const BodyLease&) = delete;
    ~BodyLease();

private:
    ListenerRuntime* runtime_ = nullptr;
    std::size_t bytes_ = 0;
};

// A request between its connection and the request threads: a request
// thread takes it, unless its connection abandoned it first because the
// caller left while it waited for a thread.
class WaitingRequest {
public:
    bool Take() { return Settle(kTaken); }
    bool Abandon() { return Settle(kAbandoned); }

private:
    enum State { kWaiting, kTaken, kAbandoned };
    bool Settle(State to) {
        int expected = kWaiting;
        return state_.compare_exchange_strong(expected, to);
    }
    std::atomic<int> state_{kWaiting};
};

// What the runtime knows of an open connection: it can be closed.
class ListenerConnection {
public:
    virtual ~ListenerConnection() = default;
    // Safe from any thread; the connection ends on its own executor.
    virtual void Close() = 0;
};

class ListenerRuntime {
public:
    ListenerRuntime(ListenerServices services, ListenerLimits limits, std::shared_ptr<boost::asio::ssl::context> tls);
    // Stops and waits for everything, requests in the handler included.
    ~ListenerRuntime();
    ListenerRuntime(const ListenerRuntime&) = delete;
    ListenerRuntime& operator=(const ListenerRuntime&) = delete;

    // The bound port; false with the reason when the address or port cannot
    // be had.
    bool Bind(const std::string& address, int port, int queue, int& boundPort, std::string& error);
    // Starts the threads and the accepting; throws std::system_error when no
    // threads can be had.
    void Run(int networkThreads, int requestThreads);
    // Closes the listening socket and every connection; true when no request
    // was left running in the handler after the wait.
    bool Stop(std::chrono::milliseconds wait);

    // For the connections.
    const ListenerLimits& Limits() const { return limits_; }
    // Runs the handler on a request thread unless the connection abandons
    // the request first; done gets its answer there. True when every request
    // thread is busy, so the request waits in the queue.
    bool Serve(HttpExchange exchange, BodyLease lease, std::shared_ptr<WaitingRequest> waiting,
               std::function<void(HttpAnswer)> done);
    // A request whose caller left before a request thread took it: logged
    // and counted.
    void NoteAbandoned(const std::string& remoteIp);
    // The requests abandoned so far.
    std::size_t Abandoned() const { return abandoned_; }
    // A lease of that many bytes, or none when the budget for bodies in
    // flight cannot hold them now.
    std::optional<BodyLease> LeaseBody(std::size_t bytes);
    void ReturnBody(std::size_t bytes);
    HttpAnswer Failure(int httpStatus) const;
    // False when the runtime stops: the connection is not to start.
    bool Remember(const std::shared_ptr<ListenerConnection>& connection);
    // The connection has closed its socket (or is gone).
    void Forget(ListenerConnection* connection);

private:
    void Accept();
    void OnAccept(const boost::system::error_code& error, boost::asio::ip::tcp::socket socket);

    const ListenerServices services_;
    const ListenerLimits limits_;
    const std::shared_ptr<boost::asio::ssl::context> tls_;

    std::mutex mutex_;
    std::condition_variable settled_;
    std::unordered_map<ListenerConnection*, std::weak_ptr<ListenerConnection>> connections_;  // not yet closed
    int running_ = 0;  // requests in the handler or waiting for a request thread
    int requestThreads_ = 0;
    std::size_t bodyBytes_ = 0;  // leased to bodies in flight
    std::atomic<std::size_t> abandoned_{0};
    std::atomic<bool> stopping_{false};
    bool stopped_ = false;

    // Destroyed in reverse: what uses the context goes before it.
    boost::asio::io_context io_;
    // Keeps the network threads in run() until the stop has ended every
    // connection: without it they leave once the accept is aborted, and the
    // connections' ends posted after that never run.
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::optional<RequestThreads> requests_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;
    std::vector<std::thread> network_;
};
