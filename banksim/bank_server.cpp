/*
 * Runs the bank's HTTPS endpoint on the loopback address, with an optional plain HTTP admin
 * endpoint beside it. The constructor copies the fault options into faults_, which the admin
 * routes change and each bank request consults. Bind must succeed before Run, which blocks until
 * the bank server ends and then brings the admin server down. A request is decoded, counted,
 * delayed and then either answered by a fault or passed to service_; its record goes to the log
 * and the statistics at the end. The request threads and the admin thread share faults_, state_
 * and stats_.
 */
#include "banksim/bank_server.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <cctype>
#include <chrono>
#include <ctime>

#include "banksim/admin_endpoint.h"
#include "banksim/status_codes.h"
#include "ebank/exception.h"
#include "platform/text_codec.h"

namespace banksim {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kReplyContentType = "text/xml; charset=GBK";
constexpr const char* kNotAMessage = "\x01\x02 this is not a message \xff";

// OpenSSL calls this for each ClientHello, before a certificate is sent, so the switch acts on the
// next handshake while connections already set up go on. argument is the server's faults_, which
// must live as long as the TLS context.
int RefuseTlsWhenAsked(SSL* /*ssl*/, int* alert, void* argument) {
    if (!static_cast<const FaultSwitches*>(argument)->RefuseTls()) return SSL_CLIENT_HELLO_SUCCESS;
    *alert = SSL_AD_HANDSHAKE_FAILURE;
    return SSL_CLIENT_HELLO_ERROR;
}

// SO_REUSEADDR only: a second banksim on the same port must fail to bind.
void ListenSocketOptions(int fd) {
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

// The bound port, or -1; port 0 takes any free one.
int BindLoopback(httplib::Server& server, int port) {
    if (port == 0) return server.bind_to_any_port(kLoopback);
    return server.bind_to_port(kLoopback, port) ? port : -1;
}

std::string HttpDate() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[64];
    // %a and %b follow the process locale; the header needs the English names, so LC_TIME must
    // stay at a locale that gives them.
    std::strftime(text, sizeof(text), "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "text/xml; charset=GBK", parameters in any case, the charset maybe quoted.
bool IsGbkXml(const std::string& contentType) {
    const std::string lowered = Lower(contentType);
    std::size_t start = 0;
    bool first = true;
    bool gbk = false;
    // For text/xml; charset="GBK" the first piece must equal text/xml; the second is charset="gbk"
    // after lowering, and from position 8 with the quotes removed it is gbk. Other parameters are
    // passed over, the last charset decides, and without one the answer is no. An empty header
    // fails at the first piece.
    while (start <= lowered.size()) {
        std::size_t end = lowered.find(';', start);
        if (end == std::string::npos) end = lowered.size();
        const std::string part = Trim(lowered.substr(start, end - start));
        start = end + 1;
        if (first) {
            if (part != "text/xml") return false;
            first = false;
            continue;
        }
        if (part.rfind("charset=", 0) == 0) {
            std::string charset = Trim(part.substr(8));
            if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
                charset = charset.substr(1, charset.size() - 2);
            gbk = charset == "gbk";
        }
    }
    return gbk;
}

const char* SessionWord(SessionLookup lookup) {
    switch (lookup) {
        case SessionLookup::Valid: return "valid";
        case SessionLookup::Expired: return "expired";
        case SessionLookup::Missing: return "none";
    }
    return "none";
}

void SetMessage(httplib::Response& response, ebank::EBStream& message) {
    message.SetEncoding("GBK");
    response.set_content(platform::Utf8ToGbk(message.ToString()), kReplyContentType);
}

ebank::EBStream StatusMessage(const std::string& status) {
    ebank::EBStream message;
    message.SetField("status", status);
    return message;
}

}  // namespace

BankServer::BankServer(const Options& options, const BankData& data, const BankIdentity& identity, RequestLog& log)
    : options_(options),
      identity_(identity),
      log_(log),
      state_(data),
      service_(data, state_, identity),
      tls_(identity.TlsCertificateFile().c_str(), identity.TlsKeyFile().c_str()) {
    state_.SetSessionsExpireAtOnce(options.expireSessions);
    faults_.SetDelay(options.delayMs);
    for (const auto& [action, status] : options.forceStatus) faults_.SetStatus(action, status);
    for (const auto& [action, code] : options.forceHttp) faults_.SetHttpStatus(action, code);
    for (const std::string& action : options.garbage) faults_.SetGarbage(action, true);
    for (const std::string& action : options.drop) faults_.SetDrop(action, true);
    faults_.SetRefuseTls(options.refuseTls);
}

BankServer::~BankServer() {
    // A std::thread destroyed while joinable ends the process. Run joins it on its normal way out,
    // so this covers leaving Run by an exception.
    if (adminThread_.joinable()) {
        Stop();
        adminThread_.join();
    }
}

void BankServer::ConfigureTls() {
    SSL_CTX* context = tls_.ssl_context();
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_client_hello_cb(context, RefuseTlsWhenAsked, &faults_);

    // The library's built-in defaults end a connection after 5 requests or
    // 5 idle seconds and queue only 5 connections; the channel keeps its
    // connections alive under load.
    tls_.set_tcp_nodelay(true);
    tls_.set_keep_alive_max_count(options_.keepAliveMaxCount);
    tls_.set_keep_alive_timeout(options_.keepAliveTimeoutSeconds);
    tls_.set_payload_max_length(options_.maxBodyBytes);
    // Runs while the socket is being made, so it must be set before BindLoopback. The descriptor
    // is kept for the second listen call in Bind.
    tls_.set_socket_options([this](socket_t fd) {
        ListenSocketOptions(fd);
        listenSocket_ = fd;
    });
    const std::size_t threads = static_cast<std::size_t>(options_.threads);
    tls_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    tls_.Post(R"(.*/QnServlet)", [this](const httplib::Request& request, httplib::Response& response) {
        HandleBankRequest(request, response);
    });
    // The client's network check reads the bank's host list under the
    // application path; banksim's only host is itself.
    tls_.Get(R"(.*/HOSTS\.TXT)", [this](const httplib::Request&, httplib::Response& response) {
        // port_ is read at each request, as it is still unknown when the route is registered.
        response.set_content(std::string(kLoopback) + ":" + std::to_string(port_) + "\r\n", "text/plain");
    });
    tls_.set_exception_handler([this](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        // The exception left HandleBankRequest before its record was written, so this note stands
        // in the log in its place. The client still gets a message it can parse.
        log_.Note("a request failed inside the server");
        ebank::EBStream message = StatusMessage(kStatusInternal);
        SetMessage(response, message);
    });
}

void BankServer::ConfigureAdmin() {
    admin_.set_keep_alive_max_count(1);
    admin_.set_socket_options(ListenSocketOptions);
    // A new token for each Bind: 32 random bytes, 64 hex digits. The routes get a reference to
    // adminToken_, not a copy, so it must stay in place while admin_ runs.
    adminToken_ = envelope::HexEncode(envelope::RandomBytes(32));
    RegisterAdminRoutes(admin_, AdminTargets{faults_, state_, stats_, adminToken_});
}

bool BankServer::Bind(std::string& error) {
    if (!tls_.is_valid()) {
        error = "the TLS certificate or key of the identity folder cannot be used";
        return false;
    }
    ConfigureTls();
    port_ = BindLoopback(tls_, options_.port);
    if (port_ <= 0) {
        error = "cannot listen on " + std::string(kLoopback) + ":" + std::to_string(options_.port);
        return false;
    }
    // Listening again on the bound socket only changes its backlog.
    if (listenSocket_ >= 0) ::listen(listenSocket_, options_.backlog);

    if (options_.adminPort >= 0) {
        ConfigureAdmin();
        adminPort_ = BindLoopback(admin_, options_.adminPort);
        if (adminPort_ <= 0) {
            error = "cannot listen for the admin endpoint on port " + std::to_string(options_.adminPort);
            return false;
        }
    }
    return true;
}

void BankServer::Run() {
    if (adminPort_ > 0) adminThread_ = std::thread([this] { admin_.listen_after_bind(); });
    // A Stop that came before this point found no running server to stop; stopping_ keeps the
    // server from starting after it.
    if (!stopping_) tls_.listen_after_bind();
    if (adminThread_.joinable()) {
        // The admin thread may not have begun listening yet, and Stop passes over a server that is
        // not running. So Stop is repeated every 10 ms until adminStopped_ is set; a single call
        // could leave join waiting for ever.
        while (!adminStopped_) {
            Stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        adminThread_.join();
    }
}

void BankServer::Stop() {
    stopping_ = true;
    {
        // The empty lock is needed: a request in Delay may have tested stopping_ and not yet gone
        // to sleep. Taking delayMutex_ waits until it sleeps, so notify_all reaches it; without
        // this it could sleep out its whole delay.
        std::lock_guard<std::mutex> lock(delayMutex_);
    }
    stopSignal_.notify_all();
    std::lock_guard<std::mutex> lock(stopMutex_);
    if (!tlsStopped_ && tls_.is_running()) {
        tls_.stop();
        tlsStopped_ = true;
    }
    if (!adminStopped_ && admin_.is_running()) {
        admin_.stop();
        adminStopped_ = true;
    }
    connections_.EndAll();
}

void BankServer::Delay(int milliseconds) {
    if (milliseconds <= 0) return;
    std::unique_lock<std::mutex> lock(delayMutex_);
    // The lock is released while waiting, so many requests can be delayed at once. The predicate
    // ends the wait early on Stop, even when stopping_ was set beforehand.
    stopSignal_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_.load(); });
}

void BankServer::HandleBankRequest(const httplib::Request& request, httplib::Response& response) {
    const auto started = std::chrono::steady_clock::now();
    const int fd = request.ssl != nullptr ? SSL_get_fd(request.ssl) : -1;
    connections_.Seen(fd, request.remote_port);

    RequestRecord record;
    record.remote = request.remote_addr + ":" + std::to_string(request.remote_port);
    record.contentType = request.get_header_value("Content-Type");
    record.bodyBytes = request.body.size();
    record.session = "none";
    record.signature = "none";

    BankRequest bankRequest;
    bankRequest.action = request.get_header_value("X-Qn-Action");
    bankRequest.body = request.body;
    bankRequest.sessionToken = request.get_header_value("X-Qn-Session");
    bankRequest.certificate = request.get_header_value("X-Qn-Cert");
    bankRequest.signature = request.get_header_value("X-Qn-Sign");
    bankRequest.nonce = request.get_header_value("X-Qn-Nonce");
    bankRequest.time = request.get_header_value("X-Qn-Time");

    // The body is read first, so a body naming its own action finds its
    // fault switches too.
    std::string utf8;
    // Bytes that are not GBK, or text that does not parse, only clear readable; the request goes
    // on, so that faults still apply and the reply is a status message.
    bool readable = platform::ConvertText(request.body, "GBK", "UTF-8", utf8, platform::InvalidInput::Fail);
    if (readable) {
        try {
            bankRequest.message = ebank::EBStream(utf8);
        } catch (const ebank::TException&) {
            readable = false;
        }
    }
    if (bankRequest.action.empty() && readable) bankRequest.action = bankRequest.message.GetValue("action");
    record.action = bankRequest.action;
    // Counted before the delay, so the statistics already show a request that is still waiting.
    stats_.Arrive(record.action);

    const FaultPlan plan = faults_.PlanFor(bankRequest.action);
    response.status = 200;
    Delay(plan.delayMs);
    response.set_header("Date", HttpDate());
    // The order ranks the faults: drop, garbage, HTTP status, then message status. The first three
    // apply whatever the content type is, but a forced message status needs a GBK XML request. No
    // forced answer reaches service_, so the action itself is not carried out.
    if (plan.drop) {
        // Shuts the connection down beneath the library, which then cannot deliver the response;
        // the descriptor stays open for its owner to close.
        if (fd >= 0) shutdown(fd, SHUT_RDWR);
        record.fault = "drop";
    } else if (plan.garbage) {
        response.set_content(kNotAMessage, kReplyContentType);
        record.httpStatus = 200;
        record.fault = "garbage";
    } else if (plan.httpStatus != 0) {
        response.status = plan.httpStatus;
        response.set_content("forced HTTP status\n", "text/plain");
        record.httpStatus = plan.httpStatus;
        record.fault = "http";
    } else if (!IsGbkXml(record.contentType)) {
        response.status = 415;
        response.set_content("the body must be text/xml in GBK\n", "text/plain");
        record.httpStatus = 415;
    } else {
        ebank::EBStream message;
        if (!plan.status.empty()) {
            message = StatusMessage(plan.status);
            record.fault = "status";
        } else if (!readable) {
            message = StatusMessage(kStatusUnreadable);
        } else if (bankRequest.action.empty()) {
            message = StatusMessage(kStatusNoAction);
        } else {
            BankReply reply = service_.Handle(bankRequest);
            response.status = reply.httpStatus;
            if (!reply.sessionToken.empty()) response.set_header("X-Qn-Session", reply.sessionToken);
            record.userName = reply.userName;
            record.session = SessionWord(reply.session);
            record.signature = SignatureStateName(reply.signature);
            message = reply.message;
        }
        record.status = message.GetValue("status");
        record.httpStatus = response.status;
        // A reply that cannot be turned into GBK text is replaced by one with just a status; the
        // record is changed too, so the log shows what was sent.
        try {
            SetMessage(response, message);
        } catch (const ebank::TException&) {
            ebank::EBStream failure = StatusMessage(kStatusInternal);
            SetMessage(response, failure);
            record.status = kStatusInternal;
        }
    }
    record.milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    log_.Write(record);
    stats_.Count(record);
}

}  // namespace banksim
