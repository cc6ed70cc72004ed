#include "server/Qnlistener_runtime.h"

#include <malloc.h>
#include <sys/resource.h>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "intf/Qnlog.h"
#include "server/Qnlistener_connection.h"

namespace {

namespace net = boost::asio;
using net::ip::tcp;
using boost::system::error_code;

// After a failed accept (out of descriptors, for instance) the next try
// waits this long rather than spinning.
constexpr std::chrono::milliseconds kAcceptRetry{50};
// The longest a stop waits for the connections' ends it posted to run; they
// take no time, but a loaded machine may run them late.
constexpr std::chrono::milliseconds kCloseWait{10000};
// Blocks from this size on (a body, its copies) are mapped of their own and
// go back to the system when freed. Set, it also stops the allocator from
// raising the size after each large free, which left the heap of every
// request thread holding tens of megabytes after a burst.
constexpr int kOwnMappingBytes = 1024 * 1024;
// Descriptors the process keeps for everything but connections.
constexpr rlim_t kOtherDescriptors = 256;
// The network threads' context is told to expect one thread at a time: a
// step a network thread posts (a read that completed at once, the next
// strand turn) then stays on that thread instead of waking the other one,
// which took two wake-ups per request. Both threads still run it, and an
// answer posted by a request thread wakes whichever is idle.
constexpr int kNetworkConcurrencyHint = 1;

// Room for the connection limit in the process's descriptor limit, as far as
// the hard limit allows.
void RaiseDescriptorLimit(std::size_t connections) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = static_cast<rlim_t>(connections) + kOtherDescriptors;
    if (limit.rlim_cur >= wanted) return;
    // For 1000 connections 1256 descriptors are wanted: a hard limit of 4096 gives 1256, one of
    // 1100 gives 1100. A failed setrlimit leaves the old limit in force.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

BodyLease& BodyLease::operator=(BodyLease&& other) noexcept {
    if (this != &other) {
        if (runtime_ != nullptr) runtime_->ReturnBody(bytes_);
        runtime_ = std::exchange(other.runtime_, nullptr);
        bytes_ = other.bytes_;
    }
    return *this;
}

BodyLease::~BodyLease() {
    if (runtime_ != nullptr) runtime_->ReturnBody(bytes_);
}

ListenerRuntime::ListenerRuntime(ListenerServices services, ListenerLimits limits,
                                 std::shared_ptr<net::ssl::context> tls)
    : services_(std::move(services)),
      limits_(limits),
      tls_(std::move(tls)),
      io_(kNetworkConcurrencyHint),
      acceptor_(net::make_strand(io_)),
      retry_(acceptor_.get_executor()) {}

ListenerRuntime::~ListenerRuntime() {
    Stop(std::chrono::milliseconds::max());
    if (requests_) requests_->Join();
}

bool ListenerRuntime::Bind(const std::string& address, int port, int queue, int& boundPort, std::string& error) {
    error = "cannot listen on " + address + ":" + std::to_string(port);
    error_code failure;
    const net::ip::address where = net::ip::make_address(address, failure);
    if (failure) return false;
    // The port must already lie within 0 to 65535, since the cast would wrap 70000 to 4464.
    const tcp::endpoint endpoint(where, static_cast<unsigned short>(port));
    // SO_REUSEADDR only: a second listener on the same port must fail to bind.
    if (acceptor_.open(endpoint.protocol(), failure) || acceptor_.set_option(tcp::acceptor::reuse_address(true), failure) ||
        acceptor_.bind(endpoint, failure) || acceptor_.listen(queue, failure)) {
        acceptor_.close(failure);
        return false;
    }
    // With port 0 the system picks a free port, so the real number is read back from the socket.
    boundPort = acceptor_.local_endpoint(failure).port();
    if (failure) return false;
    error.clear();
    return true;
}

void ListenerRuntime::Run(int networkThreads, int requestThreads) {
    RaiseDescriptorLimit(limits_.maxConnections);
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    requestThreads_ = requestThreads;
    requests_.emplace(static_cast<std::size_t>(requestThreads));
    work_.emplace(io_.get_executor());
    net::post(acceptor_.get_executor(), [this] { Accept(); });
    for (int i = 0; i < networkThreads; ++i) network_.emplace_back([this] { io_.run(); });
}

void ListenerRuntime::Accept() {
    // Each socket gets its own strand, so handlers run through its executor do not overlap
    // although several threads run io_.
    acceptor_.async_accept(net::make_strand(io_), [this](const error_code& error, tcp::socket socket) {
        OnAccept(error, std::move(socket));
    });
}

void ListenerRuntime::OnAccept(const error_code& error, tcp::socket socket) {
    if (stopping_ || error == net::error::operation_aborted) return;
    if (error) {
        retry_.expires_after(kAcceptRetry);
        // The wait can complete successfully just before Stop cancels the timer, hence the second
        // look at stopping_.
        retry_.async_wait([this](const error_code& waited) {
            if (!waited && !stopping_) Accept();
        });
        return;
    }
    error_code failure;
    // This fails when the peer has already gone; the socket is then closed like a refused one.
    const tcp::endpoint peer = socket.remote_endpoint(failure);
    const std::string remoteIp = failure ? std::string() : peer.address().to_string();
    bool room = false;
    {
        std::lock_guard lock(mutex_);
        room = connections_.size() < limits_.maxConnections;
    }
    // A refused caller is closed before anything of it is read.
    if (failure || !room || !services_.admit(remoteIp)) {
        socket.close(failure);
    } else {
        StartListenerConnection(*this, std::move(socket), remoteIp, tls_.get());
    }
    Accept();
}

bool ListenerRuntime::Remember(const std::shared_ptr<ListenerConnection>& connection) {
    std::lock_guard lock(mutex_);
    // Checked under the lock in which Stop sets the flag: a connection is either in Stop's list to
    // be closed or refused here.
    if (stopping_) return false;
    connections_.emplace(connection.get(), connection);
    return true;
}

void ListenerRuntime::Forget(ListenerConnection* connection) {
    std::lock_guard lock(mutex_);
    connections_.erase(connection);
    settled_.notify_all();
}

bool ListenerRuntime::Serve(HttpExchange exchange, BodyLease lease, std::shared_ptr<WaitingRequest> waiting,
                            std::function<void(HttpAnswer)> done) {
    bool queued = false;
    {
        std::lock_guard lock(mutex_);
        queued = running_ >= requestThreads_;
        ++running_;
    }
    requests_->Post([this, exchange = std::move(exchange), lease = std::move(lease), waiting = std::move(waiting),
                     done = std::move(done)]() mutable {
        if (!stopping_ && waiting->Take()) {
            HttpAnswer answer;
            try {
                answer = services_.handle(std::move(exchange));
            } catch (...) {
                answer = Failure(500);
            }
            done(std::move(answer));
        }
        // The body goes before the request counts as done.
        exchange = HttpExchange();
        { BodyLease returned = std::move(lease); }
        std::lock_guard lock(mutex_);
        --running_;
        settled_.notify_all();
    });
    return queued;
}

void ListenerRuntime::NoteAbandoned(const std::string& remoteIp) {
    const std::size_t count = ++abandoned_;
    Log("listen abandoned", "the caller " + remoteIp + " left before a request thread took its request (" +
                                std::to_string(count) + " so far); it was not carried");
}

std::optional<BodyLease> ListenerRuntime::LeaseBody(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    if (bytes > limits_.maxBodyBytesInFlight - bodyBytes_) return std::nullopt;
    bodyBytes_ += bytes;
    return BodyLease(this, bytes);
}

void ListenerRuntime::ReturnBody(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    bodyBytes_ -= bytes;
}

HttpAnswer ListenerRuntime::Failure(int httpStatus) const {
    if (services_.failure) {
        try {
            return services_.failure(httpStatus);
        } catch (...) {
        }
    }
    return HttpAnswer{httpStatus, "", ""};
}

bool ListenerRuntime::Stop(std::chrono::milliseconds wait) {
    std::vector<std::shared_ptr<ListenerConnection>> open;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return running_ == 0;
        stopped_ = true;
        stopping_ = true;
        for (auto& entry : connections_) {
            if (auto connection = entry.second.lock()) open.push_back(std::move(connection));
        }
    }
    net::post(acceptor_.get_executor(), [this] {
        error_code ignored;
        acceptor_.close(ignored);
        retry_.cancel();
    });
    for (const auto& connection : open) connection->Close();
    open.clear();

    bool settled = false;
    {
        std::unique_lock lock(mutex_);
        // The closes posted above run first (they take no time), then the
        // requests still in the handler get the rest of the wait.
        const auto start = std::chrono::steady_clock::now();
        const auto closeWait = std::min(wait, kCloseWait);
        settled_.wait_until(lock, start + closeWait, [this] { return connections_.empty(); });
        const auto noneRunning = [this] { return running_ == 0; };
        if (wait == std::chrono::milliseconds::max()) {
            settled_.wait(lock, noneRunning);
            settled = true;
        } else {
            settled = settled_.wait_until(lock, start + wait, noneRunning);
        }
    }
    work_.reset();
    io_.stop();
    for (std::thread& thread : network_) thread.join();
    network_.clear();
    return settled;
}
