#include "components/safecom/http_exchange.h"

#include "components/safecom/channel_failure.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace safecom {

namespace {

struct HeaderList {
    curl_slist* items = nullptr;
    ~HeaderList() { curl_slist_free_all(items); }
    void Add(const std::string& line) {
        curl_slist* grown = curl_slist_append(items, line.c_str());
        if (grown == nullptr) throw Failure(code::kInternal, {"header list"});
        items = grown;
    }
};

// The body as libcurl reads it. It is handed out once: libcurl replays a
// request on a fresh connection when a kept one dies before the reply, and a
// body that cannot be rewound stops that replay, so the bank never gets one
// call's request twice.
struct OutgoingBody {
    const std::string& bytes;
    std::size_t position = 0;
    bool handedOut = false;  // libcurl asked for it: the bank may have the request
};

std::size_t ReadBody(char* buffer, std::size_t size, std::size_t count, void* source) {
    auto* body = static_cast<OutgoingBody*>(source);
    body->handedOut = true;
    const std::size_t length = std::min(size * count, body->bytes.size() - body->position);
    std::memcpy(buffer, body->bytes.data() + body->position, length);
    body->position += length;
    return length;
}

// Only a rewind that replays nothing is allowed.
int SeekBody(void* source, curl_off_t offset, int origin) {
    const auto* body = static_cast<const OutgoingBody*>(source);
    return origin == SEEK_SET && offset == 0 && body->position == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

// The reply as it arrives, up to kMaxReplyBytes; a reply without a length
// that grows beyond it stops the transfer.
struct IncomingBody {
    std::string& bytes;
    bool tooLarge = false;
};

std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* target) {
    auto* body = static_cast<IncomingBody*>(target);
    const std::size_t length = size * count;
    if (length > kMaxReplyBytes - body->bytes.size()) {
        body->tooLarge = true;
        return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
    }
    body->bytes.append(data, length);
    return length;
}

// A renegotiation the bank starts would run a second handshake inside the
// verified one; the channel declines it.
CURLcode RefuseRenegotiation(CURL*, void* context, void*) {
    SSL_CTX_set_options(static_cast<SSL_CTX*>(context), SSL_OP_NO_RENEGOTIATION);
    return CURLE_OK;
}

std::string HeaderValue(CURL* handle, const char* name) {
    curl_header* header = nullptr;
    if (curl_easy_header(handle, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr) return "";
    return header->value ? header->value : "";
}

void Set(CURLcode result) {
    if (result != CURLE_OK) throw Failure(code::kInternal, {curl_easy_strerror(result)});
}

void ApplyOptions(CURL* handle, const ChannelSettings& settings, const HttpRequest& request, HeaderList& headers,
                  OutgoingBody& outgoing, IncomingBody& incoming, char* errorText) {
    // The handle keeps its connections between sends; only the options of
    // this exchange are set again.
    curl_easy_reset(handle);
    Set(curl_easy_setopt(handle, CURLOPT_URL, settings.url.c_str()));
    Set(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https"));
    Set(curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L));
    Set(curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L));
    Set(curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L));
    Set(curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText));

    // Trust the bank's CA and nothing else.
    Set(curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
    Set(curl_easy_setopt(handle, CURLOPT_CAINFO, settings.bankCaFile.c_str()));
    Set(curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr));
    Set(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L));
    Set(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L));
    Set(curl_easy_setopt(handle, CURLOPT_SSL_CIPHER_LIST, kTls12Ciphers));
    Set(curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &RefuseRenegotiation));

    // An empty proxy text also keeps the environment's proxy out.
    const std::string proxy = settings.proxy.hostPort.empty() ? "" : "http://" + settings.proxy.hostPort;
    Set(curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str()));
    if (!settings.proxy.user.empty()) {
        Set(curl_easy_setopt(handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC)));
        Set(curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, settings.proxy.user.c_str()));
        Set(curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, settings.proxy.password.c_str()));
    }
    Set(curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));

    Set(curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs));
    Set(curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, settings.exchangeTimeoutMs));

    for (const auto& [name, value] : request.headers) headers.Add(name + ": " + value);
    headers.Add("Expect:");
    Set(curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.items));
    Set(curl_easy_setopt(handle, CURLOPT_POST, 1L));
    Set(curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())));
    Set(curl_easy_setopt(handle, CURLOPT_READFUNCTION, &ReadBody));
    Set(curl_easy_setopt(handle, CURLOPT_READDATA, &outgoing));
    Set(curl_easy_setopt(handle, CURLOPT_SEEKFUNCTION, &SeekBody));
    Set(curl_easy_setopt(handle, CURLOPT_SEEKDATA, &outgoing));
    Set(curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes)));
    Set(curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &AppendBody));
    Set(curl_easy_setopt(handle, CURLOPT_WRITEDATA, &incoming));
}

bool IsTlsFailure(CURLcode result) {
    switch (result) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_USE_SSL_FAILED:
            return true;
        default:
            return false;
    }
}

// Once the body was handed to libcurl the bank may hold the request: the
// caller must not take the failure for a request that never left.
[[noreturn]] void ThrowAfterSending(CURLcode result, const std::string& reason) {
    if (result == CURLE_OPERATION_TIMEDOUT) throw Failure(code::kNoReplyInTime, {reason});
    throw Failure(code::kConnectionClosed, {reason});
}

// The peer answered, but not in HTTP: a reply that is no message, whether or
// not the body had gone out yet.
bool AnsweredButNotInHttp(CURL* handle, CURLcode result) {
    if (result != CURLE_WEIRD_SERVER_REPLY && result != CURLE_UNSUPPORTED_PROTOCOL) return false;
    curl_off_t requestStarted = 0;
    curl_easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &requestStarted);
    return requestStarted > 0;
}

[[noreturn]] void ThrowTransportFailure(CURL* handle, const ChannelSettings& settings, CURLcode result,
                                        const char* errorText, bool requestHandedOut, bool replyTooLarge) {
    const std::string reason = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
    // The bank answered, so it had the request.
    if (result == CURLE_FILESIZE_EXCEEDED || (result == CURLE_WRITE_ERROR && replyTooLarge)) {
        throw Failure(code::kReplyTooLarge, {std::to_string(kMaxReplyBytes) + " bytes at most"});
    }
    if (AnsweredButNotInHttp(handle, result)) throw Failure(code::kNotAMessage, {reason});
    if (requestHandedOut) ThrowAfterSending(result, reason);
    const bool viaProxy = !settings.proxy.hostPort.empty();
    long connectCode = 0;
    curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (viaProxy && connectCode >= 300) {
        throw Failure(code::kProxyRefused, {settings.proxy.hostPort, std::to_string(connectCode)});
    }
    switch (result) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_PROXY:
            throw Failure(code::kProxyRefused, {settings.proxy.hostPort, reason});
        case CURLE_COULDNT_CONNECT:
            // With a proxy the only connection this client opens is to it.
            if (viaProxy) throw Failure(code::kProxyRefused, {settings.proxy.hostPort, reason});
            throw Failure(code::kUnreachable, {reason});
        case CURLE_COULDNT_RESOLVE_HOST:
            throw Failure(code::kUnreachable, {reason});
        case CURLE_OPERATION_TIMEDOUT:
            throw Failure(code::kTimeout, {reason});
        default:
            if (IsTlsFailure(result)) throw Failure(code::kTlsFailed, {reason});
            throw Failure(code::kTransportFailed, {reason});
    }
}

}  // namespace

HttpReply PostToBank(CURL* handle, const ChannelSettings& settings, const HttpRequest& request) {
    HttpReply reply;
    HeaderList headers;
    char errorText[CURL_ERROR_SIZE] = {};
    OutgoingBody outgoing{request.body};
    IncomingBody incoming{reply.body};
    ApplyOptions(handle, settings, request, headers, outgoing, incoming, errorText);
    const CURLcode result = curl_easy_perform(handle);
    // The handle must not keep pointers into this frame.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(handle, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_SEEKDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
    if (result != CURLE_OK) {
        // An empty body is never asked for: its request left with the headers.
        long headerBytes = 0;
        curl_easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &headerBytes);
        const bool handedOut = outgoing.handedOut || (request.body.empty() && headerBytes > 0);
        ThrowTransportFailure(handle, settings, result, errorText, handedOut, incoming.tooLarge);
    }

    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.session = HeaderValue(handle, "X-Qn-Session");
    const std::string date = HeaderValue(handle, "Date");
    if (!date.empty()) {
        const time_t seconds = curl_getdate(date.c_str(), nullptr);
        if (seconds != -1) reply.date = static_cast<std::int64_t>(seconds);
    }
    return reply;
}

}  // namespace safecom
