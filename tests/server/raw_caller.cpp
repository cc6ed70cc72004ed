/*
 * Drives a TCP connection with plain blocking socket calls and splits the collected bytes into
 * HTTP answers. A test connects, sends, may half-close, then reads until the peer closes; the
 * resulting string goes to the parser, which needs no connection. The descriptor and the closed
 * flag carry the state between calls. Two process helpers, for threads and open files, stand apart
 * from this.
 */
#include "tests/server/raw_caller.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <strings.h>

namespace servertest {

// On failure fd_ keeps its -1, so the destructor has nothing to close.
RawCaller::RawCaller(int port, const std::string& sourceAddress) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return;
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, sourceAddress.c_str(), &source.sin_addr);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
    // Binding comes before connecting because connect would otherwise choose the source address
    // itself; port 0 in source leaves the port to the kernel.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof(source)) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

RawCaller::~RawCaller() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawCaller::Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void RawCaller::ShutdownWrite() { ::shutdown(fd_, SHUT_WR); }

std::string RawCaller::ReadUntilClosed(std::chrono::milliseconds limit) {
    std::string bytes;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!closed_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd waiting{fd_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the time left is computed
        // afresh, so interruptions don't extend the limit.
        if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
        char piece[65536];
        const ssize_t n = ::recv(fd_, piece, sizeof(piece), 0);
        if (n > 0) {
            bytes.append(piece, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // The flag stays set, so later reads return an empty string at once.
            closed_ = true;
        }
    }
    return bytes;
}

bool RawCaller::ClosedWithin(std::chrono::milliseconds limit) {
    // The bytes that arrive meanwhile are dropped; call ReadUntilClosed first if they matter.
    ReadUntilClosed(limit);
    return closed_;
}

// For "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", headEnd is 34, the body starts at 38 and
// pos moves to 40, where the next answer would begin. An incomplete head ends the parse, keeping
// the answers found so far.
std::vector<RawAnswer> ParseAnswers(const std::string& bytes, const std::vector<std::size_t>& bodiless) {
    std::vector<RawAnswer> answers;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t headEnd = bytes.find("\r\n\r\n", pos);
        if (headEnd == std::string::npos || bytes.compare(pos, 9, "HTTP/1.1 ") != 0) break;
        RawAnswer answer;
        answer.status = std::atoi(bytes.c_str() + pos + 9);
        std::size_t length = 0;
        std::size_t line = bytes.find("\r\n", pos) + 2;
        while (line < headEnd) {
            const std::size_t lineEnd = bytes.find("\r\n", line);
            const std::string header = bytes.substr(line, lineEnd - line);
            const std::size_t colon = header.find(':');
            const std::string name = header.substr(0, colon);
            const std::string value = colon == std::string::npos ? "" : header.substr(header.find_first_not_of(' ', colon + 1));
            if (strcasecmp(name.c_str(), "Content-Length") == 0) length = std::strtoul(value.c_str(), nullptr, 10);
            if (strcasecmp(name.c_str(), "Content-Type") == 0) answer.contentType = value;
            if (strcasecmp(name.c_str(), "Date") == 0) answer.date = value;
            line = lineEnd + 2;
        }
        answer.contentLength = length;
        // contentLength keeps the declared value, while a zero length here makes the next answer
        // start right after this head.
        if (std::find(bodiless.begin(), bodiless.end(), answers.size()) != bodiless.end()) length = 0;
        // substr clips a body that was cut short, so body.size() can be below contentLength.
        answer.body = bytes.substr(headEnd + 4, length);
        answers.push_back(answer);
        pos = headEnd + 4 + length;
    }
    return answers;
}

int ThreadCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

long RaiseOpenFileLimit(long wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (static_cast<long>(limit.rlim_cur) < wanted) {
        // With a soft limit of 1024, a hard one of 4096 and 10000 wanted, this sets 4096.
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min<rlim_t>(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
        // Reading back reports the limit in force even when setrlimit refused.
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    return static_cast<long>(limit.rlim_cur);
}

}  // namespace servertest
