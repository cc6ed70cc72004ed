#include "bench/common/listener_client.h"

#include <stdexcept>

namespace qnbench {

namespace {

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

}  // namespace

ListenerClient::ListenerClient(int port)
    : curl_(curl_easy_init()), url_("http://127.0.0.1:" + std::to_string(port) + "/") {
    if (curl_ == nullptr) throw std::runtime_error("curl_easy_init");
    headers_ = curl_slist_append(nullptr, "Content-Type: text/xml");
    curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply_);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, 120000L);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
}

ListenerClient::~ListenerClient() {
    curl_slist_free_all(headers_);
    curl_easy_cleanup(curl_);
}

const std::string& ListenerClient::Post(const std::string& body) {
    reply_.clear();
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    long status = 0;
    if (curl_easy_perform(curl_) != CURLE_OK || curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
        status != 200) {
        reply_.clear();
    }
    return reply_;
}

}  // namespace qnbench
