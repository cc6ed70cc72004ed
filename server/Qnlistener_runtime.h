#pragma once
// One run of the local listener, from start to stop: the listening socket,
// the network threads, the request threads and the open connections.

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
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
#include <vector>

#include "server/Qnhttp_exchange.h"

struct ListenerLimits {
    std::chrono::milliseconds requestDeadline;
    std::chrono::milliseconds keepAlive;
    std::chrono::milliseconds writeDeadline;
    std::size_t maxHeaderBytes;
    std::size_t maxBodyBytes;
    int maxRequestsPerConnection;
    std::size_t maxConnections;
};

struct ListenerServices {
    std::function<bool(const std::string&)> admit;
    std::function<HttpAnswer(const HttpExchange&)> handle;
    std::function<HttpAnswer(int)> failure;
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
    // Runs the handler on a request thread; done gets its answer there.
    void Serve(HttpExchange exchange, std::function<void(HttpAnswer)> done);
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
    std::atomic<bool> stopping_{false};
    bool stopped_ = false;

    // Destroyed in reverse: what uses the context goes before it.
    boost::asio::io_context io_;
    std::optional<boost::asio::thread_pool> requests_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;
    std::vector<std::thread> network_;
};
