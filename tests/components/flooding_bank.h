/*
 * Sets up TLS and a listening socket in the constructor, then serves clients one after another on
 * its own thread: wait, accept, handshake, read one request, flood, close. The test's thread
 * learns the port, which is fixed before the serving thread starts, and follows progress through
 * an atomic byte count. An atomic stop flag ends the waiting and the flooding, and the destructor
 * joins the thread before releasing what it uses.
 */
#pragma once
// A fake bank on a loopback port, on a thread of the test: it reads each
// request and answers HTTP 200 with a reply of a given size, streamed from a
// small buffer, with or without a Content-Length. It stops writing when the
// client stops reading.

#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace safecom_test {

class FloodingBank {
public:
    // When a step fails, the constructor returns early and starts no thread. The port then stays
    // 0, which Listening() reports, so callers check that before connecting.
    FloodingBank(const std::string& certFile, const std::string& keyFile, std::uint64_t replyBytes, bool withLength)
        : replyBytes_(replyBytes), withLength_(withLength) {
        ::signal(SIGPIPE, SIG_IGN);  // a client that hangs up ends a write, not the test
        context_ = SSL_CTX_new(TLS_server_method());
        if (context_ == nullptr || SSL_CTX_use_certificate_chain_file(context_, certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
            return;
        }
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Binding without a port number lets the system pick a free one; getsockname then reads
        // back which it was.
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    ~FloodingBank() {
        // The order matters: the thread uses the socket and the context until it has been joined.
        // An idle thread notices the flag within about 100 ms.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
        SSL_CTX_free(context_);
    }

    // The serving thread holds this object's address, so the object must not be copied.
    FloodingBank(const FloodingBank&) = delete;
    FloodingBank& operator=(const FloodingBank&) = delete;

    bool Listening() const { return port_ > 0; }
    std::string Host0() const { return "127.0.0.1:" + std::to_string(port_); }
    // The reply bytes written to the clients so far.
    std::uint64_t Written() const { return written_.load(); }

private:
    // Waits in slices of 100 ms so that a stop is noticed without any client connecting. False
    // means stopping or a poll error, and ends Serve.
    bool Readable(int fd) const {
        while (!stop_) {
            pollfd wait{fd, POLLIN, 0};
            const int ready = ::poll(&wait, 1, 100);
            if (ready > 0) return true;
            if (ready < 0) return false;
        }
        return false;
    }

    void Serve() {
        while (Readable(listener_)) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            const timeval guard{30, 0};  // a client that neither reads nor hangs up
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
            ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
            SSL* ssl = SSL_new(context_);
            SSL_set_fd(ssl, connection);
            // A client that breaks off the handshake gets no answer; the connection is released
            // and the next one awaited.
            if (SSL_accept(ssl) == 1) Answer(ssl);
            SSL_free(ssl);
            ::close(connection);
            ERR_clear_error();
        }
    }

    // Reads the headers and the body of one request, then floods.
    void Answer(SSL* ssl) {
        std::string request;
        std::size_t headersEnd = std::string::npos;
        std::size_t bodyLength = 0;
        char buffer[16384];
        // Reads until the headers have ended, then until the announced body is there: headers
        // ending at 100 with a Content-Length of 50 need 100 + 4 + 50 = 154 bytes.
        while (headersEnd == std::string::npos || request.size() < headersEnd + 4 + bodyLength) {
            const int got = SSL_read(ssl, buffer, sizeof buffer);
            if (got <= 0 || request.size() > (1u << 20)) return;
            request.append(buffer, static_cast<std::size_t>(got));
            // Searches everything received so far, so a blank line split between two reads is
            // still found.
            if (headersEnd == std::string::npos && (headersEnd = request.find("\r\n\r\n")) != std::string::npos) {
                const std::size_t at = request.find("Content-Length: ");
                // 16 is the length of "Content-Length: ". Without that header the body counts as
                // empty.
                if (at != std::string::npos && at < headersEnd) bodyLength = std::stoul(request.substr(at + 16));
            }
        }
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=GBK\r\n";
        // Without a length, only the closing of the connection tells the client where the reply
        // ends.
        head += withLength_ ? "Content-Length: " + std::to_string(replyBytes_) + "\r\n" : "Connection: close\r\n";
        head += "\r\n";
        if (SSL_write(ssl, head.data(), static_cast<int>(head.size())) <= 0) return;
        std::string chunk(sizeof buffer, ' ');
        // The reply opens a stream element and never closes it, so even a reply read in full is no
        // complete message.
        chunk.replace(0, 8, "<stream>");
        for (std::uint64_t sent = 0; sent < replyBytes_ && !stop_;) {
            // The last piece is cut to fit: 40000 bytes go out as 16384, 16384 and 7232.
            const int length = static_cast<int>(std::min<std::uint64_t>(chunk.size(), replyBytes_ - sent));
            const int put = SSL_write(ssl, chunk.data(), length);
            if (put <= 0) return;
            // Blanks the tag after the first write, so it stands only at the start of the reply.
            chunk.replace(0, 8, 8, ' ');
            sent += static_cast<std::uint64_t>(put);
            // Counts body bytes only, not the headers, and adds up over all connections.
            written_ += static_cast<std::uint64_t>(put);
        }
    }

    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::uint64_t replyBytes_;
    bool withLength_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> written_{0};
    std::thread thread_;
};

}  // namespace safecom_test
