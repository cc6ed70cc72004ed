#pragma once
// TQnRequestHandler: what the local listener does with each request, on the
// connection thread that received it. A caller the IP whitelist refuses gets
// 403 and nothing else; a POST carries one XML request message to
// TQnHttpReq, and every outcome, failures included, comes back as a message
// with status 200; any other method gets a one-line greeting.

#include <functional>
#include <string>

#include "server/Qnhttp_exchange.h"

class QnCoreClient;
class TQnHttpReq;

class TQnRequestHandler {
public:
    // Called on the connection thread when a request found no operator
    // signed on and left one signed on; the window hands it to its own thread.
    using LoginNotice = std::function<void()>;

    TQnRequestHandler(TQnHttpReq& processor, QnCoreClient& client, LoginNotice onLoggedIn = {});

    // Whether the whitelist lets the caller in: always while it is off.
    static bool IsCallerAllowed(const std::string& remoteIp);

    // The whole road of one request.
    // Taken by value so that the body moves on rather than being copied.
    HttpAnswer CommandGet(HttpExchange exchange);
    // One POST body: the reply, or the error reply of its failure.
    HttpAnswer HandlePost(std::string body);
    // What the listener answers by itself: 413 for a body beyond its limit
    // ("ED10319"), 503 for a body beyond the room left for bodies in flight
    // ("ED10321"), 500 for a request it could not carry ("ED10320"), each
    // with the status reply of its code.
    static HttpAnswer TransportFailure(int httpStatus);
    // The status reply for an exception message (items joined by "\r\n"):
    // "status" = the first item's code, "statusText" = its text. "" when it
    // cannot be built; never throws.
    static std::string MakeErrReturnData(const std::string& message);

private:
    TQnHttpReq& processor_;
    QnCoreClient& client_;
    LoginNotice onLoggedIn_;
};
