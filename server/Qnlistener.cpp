#include "server/Qnlistener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ssl/context.hpp>
#include <system_error>

#include "server/Qnlistener_runtime.h"
#include "server/Qnrequesthandler.h"

namespace {

namespace ssl = boost::asio::ssl;

// TLS 1.2 suites with forward secrecy and authenticated encryption only;
// TLS 1.3 has no others.
constexpr const char* kTls12Suites =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

// The TLS side of HTTPS: TLS 1.2 and later with the settings' files; null
// when the files cannot be used.
std::shared_ptr<ssl::context> TlsContext(const std::string& keyFile, const std::string& crtFile) {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
    SSL_CTX* native = context->native_handle();
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    if (SSL_CTX_set_cipher_list(native, kTls12Suites) != 1) return nullptr;
    SSL_CTX_set_options(native, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
    context->set_options(ssl::context::default_workarounds | ssl::context::single_dh_use);
    boost::system::error_code failure;
    context->use_certificate_chain_file(crtFile, failure);
    if (!failure) context->use_private_key_file(keyFile, ssl::context::pem, failure);
    if (failure || SSL_CTX_check_private_key(context->native_handle()) != 1) return nullptr;
    return context;
}

}  // namespace

TQnListener::TQnListener(Admission admit, Handler handle, FailureAnswer failure)
    : admit_(std::move(admit)), handle_(std::move(handle)), failure_(std::move(failure)) {}

TQnListener::TQnListener(TQnRequestHandler& handler)
    : TQnListener(TQnRequestHandler::IsCallerAllowed,
                  [&handler](HttpExchange exchange) { return handler.CommandGet(std::move(exchange)); },
                  TQnRequestHandler::TransportFailure) {}

TQnListener::~TQnListener() {
    // Stop locks the mutex itself and the mutex is not recursive, so this call has to come before
    // the lock below.
    Stop();
    std::lock_guard lock(mutex_);
    retired_.clear();
}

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

void TQnListener::SetRequestDeadline(std::chrono::milliseconds deadline) {
    std::lock_guard lock(mutex_);
    requestDeadline_ = deadline;
}

bool TQnListener::IsActive() const {
    std::lock_guard lock(mutex_);
    return runtime_ != nullptr;
}

int TQnListener::Port() const {
    std::lock_guard lock(mutex_);
    return port_;
}

std::size_t TQnListener::AbandonedRequests() const {
    std::lock_guard lock(mutex_);
    return runtime_ ? runtime_->Abandoned() : 0;
}

bool TQnListener::IsHttps() const {
    std::lock_guard lock(mutex_);
    return https_;
}

bool TQnListener::Start(std::string& error) {
    std::lock_guard lock(mutex_);
    if (runtime_) return true;

    std::shared_ptr<ssl::context> tls;
    if (https_) {
        tls = TlsContext(keyFile_, crtFile_);
        if (!tls) {
            error = "the TLS key or certificate file cannot be used: " + keyFile_ + ", " + crtFile_;
            return false;
        }
    }
    const ListenerLimits limits{requestDeadline_, kKeepAlive,      kWriteDeadline, kMaxHeaderBytes,
                                kMaxRequestBytes, kKeepAliveMaxRequests, kMaxConnections, kMaxBodyBytesInFlight};
    auto runtime = std::make_unique<ListenerRuntime>(ListenerServices{admit_, handle_, failure_}, limits, tls);
    int bound = 0;
    if (!runtime->Bind(bindAddress_, port_, kListenQueue, bound, error)) return false;
    try {
        runtime->Run(kNetworkThreads, kRequestThreads);
    } catch (const std::system_error& failure) {
        error = "the listener on " + bindAddress_ + ":" + std::to_string(bound) + " has no threads: " + failure.what();
        return false;
    }
    port_ = bound;
    runtime_ = std::move(runtime);
    return true;
}

void TQnListener::Stop() {
    // The lock is held through the wait, so a Start or IsActive from another thread returns only
    // after the stop is finished.
    std::lock_guard lock(mutex_);
    if (!runtime_) return;
    // Requests still in the handler after the wait finish on their own; the
    // runtime that carries them is kept until the listener goes.
    if (!runtime_->Stop(kTerminateWait)) retired_.push_back(std::move(runtime_));
    runtime_.reset();
}

// Tests by really binding and listening, then closing again. The result holds for that moment
// only, so Start still has to handle a failed bind.
bool TQnListener::PortIsFree(int port, const std::string& address) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    int yes = 1;
    // Without this, old connections in TIME_WAIT could make a port look taken.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(port));
    // An address that is not dotted IPv4 counts as not free, and no bind is tried.
    const bool parsed = inet_pton(AF_INET, address.c_str(), &where.sin_addr) == 1;
    const bool free = parsed && ::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof(where)) == 0 &&
                      ::listen(fd, 1) == 0;
    ::close(fd);
    return free;
}
