#pragma once
// One HTTPS POST to the bank on the calling thread's handle, bounded by the
// settings' timeouts. Transport failures come back as Failure with a code of
// their own; the HTTP status is the caller's to judge.

#include "components/safecom/channel_settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef void CURL;

namespace safecom {

struct HttpRequest {
    std::string body;  // the bytes on the wire
    std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpReply {
    long status = 0;
    std::string body;
    std::string session;                // X-Qn-Session, "" when absent
    std::optional<std::int64_t> date;  // the Date header as Unix seconds
};

HttpReply PostToBank(CURL* handle, const ChannelSettings& settings, const HttpRequest& request);

}  // namespace safecom
