/*
 * Fetches a small text over HTTP or HTTPS with libcurl and builds the address the server check
 * asks for. A GET first splits and checks the URL, then configures a fresh curl handle from the
 * object's proxy, CA and timeout settings, and collects the body through a callback that fills a
 * sink on the stack. The sink's flags and the HTTP status together decide whether the caller gets
 * text, an empty string or an exception. Settings must be made before the GET they are meant for.
 */
#include "server/Qnhttpcheck.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

#include "ebank/exception.h"
#include "ebank/string_util.h"
#include "intf/Qnutil_values.h"
#include "server/Qnencrypted_file.h"

namespace {

constexpr const char* kAgent = "QnServer";
constexpr const char* kBankCaFileName = "BankCA.pem";
// Host, path and query each had a room of 256 characters with its terminator.
constexpr std::size_t kUrlPartRoom = 256;

void EnsureCurlRuntime() {
    // The once flag makes simultaneous first requests wait for a single library initialisation.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct EasyHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

// Curl allocates the text, so it is copied and given back with curl_free. A part the URL lacks
// gives an empty string.
std::string UrlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::string();
    std::string value(text);
    curl_free(text);
    return value;
}

struct CrackedUrl {
    std::string host;
    std::string requestUrl;  // without the query part
};

// Splits with curl's own URL parser, so the checks see the same host and path that the transfer
// will use. Every refusal carries the URL as it was passed in.
CrackedUrl CrackUrl(const std::string& url) {
    const auto fail = [&url]() -> CrackedUrl { throw ebank::TException("ED10901 " + url); };
    UrlHandle handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return fail();
    const std::string scheme = UrlPart(handle.get(), CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https") return fail();
    CrackedUrl cracked;
    cracked.host = UrlPart(handle.get(), CURLUPART_HOST);
    const std::string path = UrlPart(handle.get(), CURLUPART_PATH);
    const std::string query = UrlPart(handle.get(), CURLUPART_QUERY);
    // The room includes a terminator, so 255 characters pass and 256 are refused.
    if (cracked.host.empty() || cracked.host.size() >= kUrlPartRoom || path.size() >= kUrlPartRoom ||
        query.size() >= kUrlPartRoom) {
        return fail();
    }
    curl_url_set(handle.get(), CURLUPART_QUERY, nullptr, 0);
    curl_url_set(handle.get(), CURLUPART_FRAGMENT, nullptr, 0);
    cracked.requestUrl = UrlPart(handle.get(), CURLUPART_URL);
    if (cracked.requestUrl.empty()) return fail();
    return cracked;
}

// The callback is called from C code and must not throw, so it notes here why it stopped and
// HttpGet raises the exception afterwards.
struct BodySink {
    std::string text;
    bool noMemory = false;
    bool full = false;
};

// Each received piece counts up to its first zero byte, as a read into a
// zero-terminated buffer does.
std::size_t AppendPiece(char* data, std::size_t size, std::size_t count, void* target) {
    auto* sink = static_cast<BodySink*>(target);
    const std::size_t received = size * count;
    const std::size_t text = static_cast<std::size_t>(std::find(data, data + received, '\0') - data);
    try {
        // The subtraction cannot wrap: reaching the limit ends the transfer, so the text is still
        // shorter than the limit on entry.
        sink->text.append(data, std::min(text, TQnHttp::kMaxBodyBytes - sink->text.size()));
    } catch (const std::bad_alloc&) {
        sink->noMemory = true;
        // Returning a count other than the received one makes curl stop with CURLE_WRITE_ERROR.
        return 0;
    }
    if (sink->text.size() >= TQnHttp::kMaxBodyBytes) {
        sink->full = true;
        return 0;
    }
    // The full count is returned even when a zero byte cut the text short; a smaller one would
    // abort the transfer.
    return received;
}

// "<local>": names without a period are intranet hosts, reached directly.
bool IsLocalName(const std::string& host) { return host.find('.') == std::string::npos && host.front() != '['; }

}  // namespace

TQnHttp::TQnHttp() = default;

TQnHttp::~TQnHttp() = default;

void TQnHttp::SetProxy(const std::string& address, int port, const std::string& user, const std::string& password) {
    if (address.empty()) {
        proxyInUse_ = false;
        return;
    }
    proxyInUse_ = true;
    proxyName_ = address + ":" + std::to_string(port);
    if (!user.empty()) {
        proxyCredentials_ = true;
        proxyUser_ = user;
        proxyPassword_ = password;
    }
}

void TQnHttp::SetTimeouts(long connectMs, long totalMs) {
    connectTimeoutMs_ = connectMs;
    totalTimeoutMs_ = totalMs;
}

std::string TQnHttp::HttpGet(const std::string& url) {
    // Reset before the URL is checked, so a refused URL does not leave the previous answer's
    // status behind.
    lastStatus_ = 0;
    const CrackedUrl cracked = CrackUrl(url);
    EnsureCurlRuntime();
    EasyHandle handle(curl_easy_init());
    if (!handle) return std::string();
    CURL* curl = handle.get();
    const std::string caFile = caFile_.empty() ? BankCaFile() : caFile_;
    // An empty proxy text also keeps the environment's proxy out.
    const bool viaProxy = proxyInUse_ && !IsLocalName(cracked.host);
    const std::string proxy = viaProxy ? "http://" + proxyName_ : std::string();
    BodySink body;

    curl_easy_setopt(curl, CURLOPT_URL, cracked.requestUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kAgent);
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs_);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalTimeoutMs_);
    // This sets the lowest version accepted; later ones can still be negotiated.
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    // Clears the default CA directory, leaving the CA file to decide which certificates are
    // accepted.
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to carry the host's name.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    if (viaProxy && proxyCredentials_) {
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUser_.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword_.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendPiece);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);

    const CURLcode result = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &lastStatus_);
    if (body.noMemory) throw ebank::TException("ED10903");
    // A write error with the full flag set is the intended stop at the size limit, so the text
    // read so far counts as a success.
    if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && body.full)) return body.text;
    // An answer that began and broke off is a failed read; anything before
    // the answer is a server out of reach.
    if (lastStatus_ != 0) throw ebank::TException("ED10902");
    return std::string();
}

std::string ServerCheckUrl(const std::string& host0, const std::string& appServer) {
    const std::size_t colon = host0.find(':');
    const std::string port = colon == std::string::npos ? std::string() : ebank::StringTrim(host0.substr(colon + 1));
    const std::string host = port == "443" ? ebank::StringTrim(host0.substr(0, colon)) : host0;
    return "https://" + host + "/" + appServer + "/HOSTS.TXT";
}

int PortNumberOf(const std::string& text) {
    return WholeDecimal(text).value_or(0);
}

std::string BankCaFile() { return SysDataFolder() + kBankCaFileName; }
