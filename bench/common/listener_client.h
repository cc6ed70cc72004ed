#pragma once
// One kept-alive HTTP connection of the company's software to a listener on
// the loopback, over libcurl.

#include <curl/curl.h>

#include <string>

namespace qnbench {

class ListenerClient {
public:
    // Throws std::runtime_error when libcurl cannot make a handle.
    explicit ListenerClient(int port);
    ~ListenerClient();
    ListenerClient(const ListenerClient&) = delete;
    ListenerClient& operator=(const ListenerClient&) = delete;

    // The reply body of a 200; "" when the request failed.
    const std::string& Post(const std::string& body);

private:
    CURL* curl_;
    curl_slist* headers_ = nullptr;
    std::string url_;
    std::string reply_;
};

}  // namespace qnbench
