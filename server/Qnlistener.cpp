#include "server/Qnlistener.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <list>

#include "server/Qnrequesthandler.h"

namespace {

// One thread per connection, as many as there are connections; finished
// ones are joined as new ones come, the rest when the server stops.
class ConnectionThreads : public httplib::TaskQueue {
public:
    ~ConnectionThreads() override { shutdown(); }

    void enqueue(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        JoinFinished();
        auto done = std::make_shared<std::atomic<bool>>(false);
        try {
            threads_.push_back(Connection{std::thread([task = std::move(task), done] {
                                              RunGuarded(task);
                                              *done = true;
                                          }),
                                          done});
        } catch (const std::system_error&) {
            // No thread to be had: serve the connection on the accepting one.
            RunGuarded(task);
        }
    }

    void shutdown() override {
        std::list<Connection> all;
        {
            std::lock_guard lock(mutex_);
            all.swap(threads_);
        }
        for (Connection& connection : all) connection.thread.join();
    }

private:
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    static void RunGuarded(const std::function<void()>& task) {
        try {
            task();
        } catch (...) {
        }
    }

    void JoinFinished() {
        for (auto it = threads_.begin(); it != threads_.end();) {
            if (*it->done) {
                it->thread.join();
                it = threads_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex mutex_;
    std::list<Connection> threads_;
};

// SO_REUSEADDR only: a second listener on the same port must fail to bind.
void ReuseAddressOnly(socket_t fd) {
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

std::string QueryOf(const std::string& target) {
    const std::size_t question = target.find('?');
    return question == std::string::npos ? std::string() : target.substr(question + 1);
}

}  // namespace

TQnListener::TQnListener(Admission admit, Handler handle) : admit_(std::move(admit)), handle_(std::move(handle)) {}

TQnListener::TQnListener(TQnRequestHandler& handler)
    : TQnListener(TQnRequestHandler::IsCallerAllowed,
                  [&handler](const HttpExchange& exchange) { return handler.CommandGet(exchange); }) {}

TQnListener::~TQnListener() { Stop(); }

void TQnListener::SetPort(int port) {
    std::lock_guard lock(mutex_);
    port_ = port;
}

void TQnListener::SetProtocol(bool https, const std::string& keyFile, const std::string& crtFile) {
    std::lock_guard lock(mutex_);
    https_ = https;
    keyFile_ = keyFile;
    crtFile_ = crtFile;
}

void TQnListener::SetBindAddress(const std::string& address) {
    std::lock_guard lock(mutex_);
    bindAddress_ = address;
}

bool TQnListener::IsActive() const {
    std::lock_guard lock(mutex_);
    return server_ != nullptr;
}

int TQnListener::Port() const {
    std::lock_guard lock(mutex_);
    return port_;
}

bool TQnListener::IsHttps() const {
    std::lock_guard lock(mutex_);
    return https_;
}

void TQnListener::Configure(httplib::Server& server) {
    // The library's built-in defaults end a connection after 5 requests, take
    // bodies of any size and share a small pool of threads.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(kKeepAliveMaxRequests);
    server.set_keep_alive_timeout(kKeepAliveSeconds);
    server.set_payload_max_length(kMaxRequestBytes);
    server.new_task_queue = [] { return new ConnectionThreads; };

    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (admit_(request.remote_addr)) return httplib::Server::HandlerResponse::Unhandled;
        response.status = 403;
        return httplib::Server::HandlerResponse::Handled;
    });
    const auto serve = [this](const httplib::Request& request, httplib::Response& response) {
        HttpExchange exchange;
        exchange.remoteIp = request.remote_addr;
        exchange.method = request.method;
        exchange.unparsedParams = QueryOf(request.target);
        exchange.body = request.body;
        const HttpAnswer answer = handle_(exchange);
        response.status = answer.status;
        if (!answer.body.empty() || !answer.contentType.empty()) {
            response.set_content(answer.body, answer.contentType.c_str());
        }
    };
    server.Get(".*", serve);
    server.Post(".*", serve);
    server.Put(".*", serve);
    server.Patch(".*", serve);
    server.Delete(".*", serve);
    server.Options(".*", serve);
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        response.status = 500;
    });
}

bool TQnListener::Start(std::string& error) {
    std::lock_guard lock(mutex_);
    if (server_) return true;

    std::unique_ptr<httplib::Server> server;
    if (https_) {
        auto tls = std::make_unique<httplib::SSLServer>(crtFile_.c_str(), keyFile_.c_str());
        if (!tls->is_valid()) {
            error = "the TLS key or certificate file cannot be used: " + keyFile_ + ", " + crtFile_;
            return false;
        }
        SSL_CTX_set_min_proto_version(tls->ssl_context(), TLS1_2_VERSION);
        server = std::move(tls);
    } else {
        server = std::make_unique<httplib::Server>();
    }
    Configure(*server);

    socket_t listenSocket = INVALID_SOCKET;
    server->set_socket_options([&listenSocket](socket_t fd) {
        ReuseAddressOnly(fd);
        listenSocket = fd;
    });
    const int port = port_ == 0 ? server->bind_to_any_port(bindAddress_)
                                : (server->bind_to_port(bindAddress_, port_) ? port_ : -1);
    if (port <= 0) {
        error = "cannot listen on " + bindAddress_ + ":" + std::to_string(port_);
        return false;
    }
    // Listening again on the bound socket only changes its queue.
    if (listenSocket != INVALID_SOCKET) ::listen(listenSocket, kListenQueue);
    port_ = port;

    auto finished = std::make_shared<std::atomic<bool>>(false);
    httplib::Server* running = server.get();
    thread_ = std::thread([running, finished] {
        running->listen_after_bind();
        *finished = true;
    });
    // A stop before the accept loop runs would be lost.
    while (!running->is_running() && !*finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (*finished) {
        thread_.join();
        error = "the listener on " + bindAddress_ + ":" + std::to_string(port_) + " ended at once";
        return false;
    }
    server_ = std::move(server);
    return true;
}

void TQnListener::Stop() {
    std::lock_guard lock(mutex_);
    if (!server_) return;
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

bool TQnListener::PortIsFree(int port, const std::string& address) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    ReuseAddressOnly(fd);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool parsed = inet_pton(AF_INET, address.c_str(), &where.sin_addr) == 1;
    const bool free = parsed && ::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof(where)) == 0 &&
                      ::listen(fd, 1) == 0;
    ::close(fd);
    return free;
}
