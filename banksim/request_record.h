#pragma once
// One handled request, as the log line and the admin statistics show it.
// It never holds the body, a password text, a token or a key.

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace banksim {

struct RequestRecord {
    std::string remote;       // address:port
    std::string action;
    int httpStatus = 0;       // 0: the connection was closed without a reply
    std::string status;       // the reply's "status"
    std::string userName;
    std::string session;      // none, valid, expired
    std::string signature;    // none, valid, invalid, untrusted
    std::string contentType;
    std::string fault;        // the fault switch that answered, if any
    std::size_t bodyBytes = 0;
    long long milliseconds = 0;
};

// One line per request, to stderr or to a file opened for appending.
class RequestLog {
public:
    RequestLog();
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    bool OpenFile(const std::string& path);
    void Write(const RequestRecord& record);
    // Lines of banksim itself (start, stop, failures).
    void Note(const std::string& text);

private:
    void WriteLine(const std::string& line);

    std::mutex mutex_;
    std::FILE* file_;
    bool ownsFile_ = false;
};

// Counts per action and the last request, for the admin endpoint.
class RequestStats {
public:
    // A whole request came in, before any delay or fault acts on it.
    void Arrive(const std::string& action);
    // A request was answered, or its connection closed on purpose.
    void Count(const RequestRecord& record);
    // "arrived.<action>=<n>" and "count.<action>=<n>" lines, then
    // "last.<key>=<value>" lines.
    std::string Text() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, unsigned long long> arrivals_;
    std::map<std::string, unsigned long long> counts_;
    RequestRecord last_;
};

}  // namespace banksim
