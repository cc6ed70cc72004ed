#include "server/Qnrequesthandler.h"

#include <algorithm>
#include <mutex>

#include "ebank/exception.h"
#include "ebank/string_vector.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "server/Qncoreclient.h"
#include "server/Qnhttp_text.h"
#include "server/Qnhttpreq.h"
#include "server/Qnlistener_settings.h"
#include "server/Qnstatus_reply.h"
#include "server/Qnutil_main.h"

namespace {

constexpr int kForbidden = 403;
constexpr int kPayloadTooLarge = 413;
constexpr const char* kBodyTooLarge = "ED10319";
constexpr const char* kNotCarried = "ED10320";
constexpr int kUnavailable = 503;
constexpr const char* kBodiesBeyondBudget = "ED10321";

// COM for the time of one POST on this connection thread.
class ComScope {
public:
    ComScope() { ComInit(false); }
    ~ComScope() { ComUninit(); }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
};

std::string ErrorReply(const std::string& message) {
    // MakeErrReturnData does not lock by itself; gXmlLocker is held while the reply is built and
    // released before it is encoded.
    std::lock_guard lock(gXmlLocker);
    return TQnRequestHandler::MakeErrReturnData(message);
}

HttpAnswer XmlAnswer(int httpStatus, const std::string& reply) {
    // The header takes its charset from the encoder, so that it matches the bytes sent.
    const WireText wire = EncodeReplyBody(reply);
    return HttpAnswer{httpStatus, "text/xml; charset=" + wire.charset, wire.bytes};
}

}  // namespace

TQnRequestHandler::TQnRequestHandler(TQnHttpReq& processor, QnCoreClient& client, LoginNotice onLoggedIn)
    : processor_(processor), client_(client), onLoggedIn_(std::move(onLoggedIn)) {}

bool TQnRequestHandler::IsCallerAllowed(const std::string& remoteIp) {
    // The local pointer keeps this snapshot alive even if new settings are published during the
    // search.
    const std::shared_ptr<const ListenerSettings> settings = PublishedListenerSettings();
    if (!settings->enableWhiteList) return true;
    // Addresses are compared as exact text, and an enabled but empty list refuses everyone.
    return std::find(settings->whiteList.begin(), settings->whiteList.end(), remoteIp) != settings->whiteList.end();
}

HttpAnswer TQnRequestHandler::CommandGet(HttpExchange exchange) {
    if (!IsCallerAllowed(exchange.remoteIp)) return HttpAnswer{kForbidden, "", ""};
    if (exchange.method != "POST") {
        return HttpAnswer{200, "text/plain; charset=UTF-8",
                          "Hello " + exchange.remoteIp + " " + exchange.unparsedParams};
    }
    Log("listen begin", "");
    HttpAnswer answer;
    {
        ComScope com;
        answer = HandlePost(std::move(exchange.body));
    }
    Log("listen end", "");
    return answer;
}

HttpAnswer TQnRequestHandler::HandlePost(std::string body) {
    const bool wasLoggedIn = client_.IsLoggedIn();
    std::string reply;
    try {
        reply = processor_.ProcessRequest(DecodeRequestBody(std::move(body)));
    } catch (const ebank::TException& failure) {
        const std::string message = failure.Message("\r\n", false);
        Log("错误码:", message);
        reply = ErrorReply(message);
        Log("返回的报文:", reply);
    } catch (...) {
        reply = ErrorReply("ED10301");
        Log("错误原因:", "其他未捕获的异常");
    }
    if (!wasLoggedIn && client_.IsLoggedIn() && onLoggedIn_) onLoggedIn_();
    return XmlAnswer(200, reply);
}

HttpAnswer TQnRequestHandler::TransportFailure(int httpStatus) {
    const char* code = httpStatus == kPayloadTooLarge ? kBodyTooLarge
                       : httpStatus == kUnavailable  ? kBodiesBeyondBudget
                                                     : kNotCarried;
    return XmlAnswer(httpStatus, ErrorReply(code));
}

std::string TQnRequestHandler::MakeErrReturnData(const std::string& message) {
    Log("MakeErrReturnData:", "Begin");
    try {
        const ebank::StringVector items(message, "\r\n", true);
        // "ED11306 amount\r\nED10301" yields "ED11306 amount"; the whole item goes to the text
        // lookup, while StatusReplyText cuts the status to "ED11306".
        const std::string code = items.empty() ? std::string() : items.front();
        const std::string reply = StatusReplyText(code, StatusTextOf(code));
        Log("MakeErrReturnData:", "End");
        return reply;
    } catch (...) {
        Log("MakeErrReturnData error:", "其他未捕获的异常");
        return std::string();
    }
}
