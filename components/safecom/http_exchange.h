#pragma once
// One HTTPS POST to the bank on the calling thread's handle, bounded by the
// settings' timeouts. Transport failures come back as Failure with a code of
// their own; the HTTP status is the caller's to judge.

#include "components/safecom/channel_settings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef void CURL;

namespace safecom {

// A bank reply longer than this ends the call (the messages of the bank are
// far smaller); it is not read into memory.
inline constexpr std::size_t kMaxReplyBytes = std::size_t{64} << 20;

// What the channel offers at TLS 1.2: ECDHE key exchange and AEAD ciphers
// only. TLS 1.3's own suites are all of that kind.
inline constexpr const char kTls12Ciphers[] =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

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
