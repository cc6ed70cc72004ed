#pragma once
// A caller of the listener on a bare socket, for what an HTTP client library
// would not send: several requests in one write, a half-close, bytes one at a
// time, a chosen source address.

#include <chrono>
#include <string>
#include <vector>

namespace servertest {

class RawCaller {
public:
    // Connects to 127.0.0.1:port from the source address; check Connected().
    RawCaller(int port, const std::string& sourceAddress = "127.0.0.1");
    ~RawCaller();
    RawCaller(const RawCaller&) = delete;
    RawCaller& operator=(const RawCaller&) = delete;

    bool Connected() const { return fd_ >= 0; }
    // False when the peer no longer takes bytes.
    bool Send(const std::string& bytes);
    void ShutdownWrite();
    // Everything until the peer closes or the time is up.
    std::string ReadUntilClosed(std::chrono::milliseconds limit);
    // Whether the peer closed (or reset) the connection within the time.
    bool ClosedWithin(std::chrono::milliseconds limit);

private:
    int fd_ = -1;
    bool closed_ = false;
};

struct RawAnswer {
    int status = 0;
    std::string contentType;
    std::string date;
    std::size_t contentLength = 0;
    std::string body;
};

// The answers in a byte stream of HTTP/1.1 responses framed by Content-Length;
// an answer whose index is in bodiless (the answers to HEAD) has no body.
std::vector<RawAnswer> ParseAnswers(const std::string& bytes, const std::vector<std::size_t>& bodiless = {});

// The number of threads of this process.
int ThreadCount();

// Raises this process's open-file limit to at least that many, as far as the
// hard limit allows; the number reached.
long RaiseOpenFileLimit(long wanted);

}  // namespace servertest
