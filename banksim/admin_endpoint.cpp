/*
 * Serves the control routes that read the counters and change the fault switches and session state
 * while the server runs. A pre-routing handler sees each request first and answers 403 unless it
 * comes from loopback with the right token. Each POST action is kept twice, in a shared map and as
 * a library route, so the same function runs whether or not the request announces a body. The
 * actions work on the objects behind AdminTargets by reference, so those objects must outlive the
 * server.
 */
#include "banksim/admin_endpoint.h"

#include <charconv>
#include <functional>
#include <map>
#include <memory>

#include "components/password_envelope/crypto_primitives.h"

namespace banksim {

namespace {

using AdminAction = std::function<bool(const httplib::Request&)>;

bool IsLoopback(const std::string& address) { return address == "127.0.0.1" || address == "::1"; }

// The whole text must be a number: "12" passes, while "", "+5" and "12x" fail. In the last case
// value has already become 12, so callers must not use it after false.
bool ParseInt(const std::string& text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// A missing parameter reads as an empty string and therefore counts as on; "on=0" alone turns a
// switch off.
bool OnParameter(const httplib::Request& request) { return request.get_param_value("on") != "0"; }

std::string ActionParameter(const httplib::Request& request) {
    const std::string action = request.get_param_value("action");
    return action.empty() ? std::string(kEveryAction) : action;
}

void Reply(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text, "text/plain");
}

// An action returns false for bad parameters, and does so before it changes anything, so a 400
// means the state is as it was.
void Run(const AdminAction& action, const httplib::Request& request, httplib::Response& response) {
    if (action(request)) Reply(response, 200, "ok\n");
    else Reply(response, 400, "bad parameters\n");
}

// "curl -X POST URL" sends neither a length nor a body: the library would
// wait for the body until the client closes.
bool HasNoBody(const httplib::Request& request) {
    return request.method == "POST" && !request.has_header("Content-Length") &&
           !request.has_header("Transfer-Encoding");
}

}  // namespace

void RegisterAdminRoutes(httplib::Server& server, AdminTargets targets) {
    // The POST actions by path, for the requests answered before their body is read.
    auto posts = std::make_shared<std::map<std::string, AdminAction>>();
    // The map is still empty here. The post calls below fill it through the shared pointer, which
    // also keeps it alive after this function returns.
    server.set_pre_routing_handler([targets, posts](const httplib::Request& request, httplib::Response& response) {
        const std::string token = request.get_header_value("X-Qn-Admin-Token");
        if (!IsLoopback(request.remote_addr) || !envelope::ConstantTimeEquals(token, targets.token)) {
            Reply(response, 403, "forbidden\n");
            return httplib::Server::HandlerResponse::Handled;
        }
        const auto action = posts->find(request.path);
        // Unhandled lets the library read the body and find the route itself; GET requests and
        // unknown paths go this way too.
        if (!HasNoBody(request) || action == posts->end()) return httplib::Server::HandlerResponse::Unhandled;
        Run(action->second, request, response);
        return httplib::Server::HandlerResponse::Handled;
    });
    server.Get("/admin/ping", [](const httplib::Request&, httplib::Response& response) {
        Reply(response, 200, "ok\n");
    });
    server.Get("/admin/stats", [targets](const httplib::Request&, httplib::Response& response) {
        Reply(response, 200, targets.stats.Text());
    });

    // The server reference is used only during registration, while each stored handler holds its
    // own copy of the action.
    auto post = [&server, posts](const std::string& path, AdminAction action) {
        (*posts)[path] = action;
        server.Post(path, [action](const httplib::Request& request, httplib::Response& response) {
            Run(action, request, response);
        });
    };
    // Lambdas that capture these references reach the objects themselves, not the targets
    // parameter, which is gone when this function returns.
    FaultSwitches& faults = targets.faults;
    BankState& state = targets.state;
    post("/admin/expire-sessions", [&state](const httplib::Request&) {
        state.ExpireAllSessions();
        return true;
    });
    post("/admin/expire-at-once", [&state](const httplib::Request& request) {
        state.SetSessionsExpireAtOnce(OnParameter(request));
        return true;
    });
    post("/admin/delay", [&faults](const httplib::Request& request) {
        int milliseconds = 0;
        if (!ParseInt(request.get_param_value("ms"), milliseconds) || milliseconds < 0) return false;
        faults.SetDelay(milliseconds);
        return true;
    });
    post("/admin/status", [&faults](const httplib::Request& request) {
        faults.SetStatus(ActionParameter(request), request.get_param_value("status"));
        return true;
    });
    post("/admin/http-status", [&faults](const httplib::Request& request) {
        int code = 0;
        const std::string text = request.get_param_value("code");
        // A missing code leaves 0, which clears the switch. Otherwise 503 passes, while 99, 600
        // and "5xx" are refused.
        if (!text.empty() && (!ParseInt(text, code) || (code != 0 && (code < 100 || code > 599)))) return false;
        faults.SetHttpStatus(ActionParameter(request), code);
        return true;
    });
    post("/admin/garbage", [&faults](const httplib::Request& request) {
        faults.SetGarbage(ActionParameter(request), OnParameter(request));
        return true;
    });
    post("/admin/drop", [&faults](const httplib::Request& request) {
        faults.SetDrop(ActionParameter(request), OnParameter(request));
        return true;
    });
    post("/admin/refuse-tls", [&faults](const httplib::Request& request) {
        faults.SetRefuseTls(OnParameter(request));
        return true;
    });
    post("/admin/unlock", [&state](const httplib::Request& request) {
        const std::string user = request.get_param_value("user");
        if (user.empty()) return false;
        state.Unlock(user);
        return true;
    });
    // The expire-at-once switch lives in the bank state, not among the fault switches, so it needs
    // its own call.
    post("/admin/reset", [&faults, &state](const httplib::Request&) {
        faults.Reset();
        state.SetSessionsExpireAtOnce(false);
        return true;
    });
}

}  // namespace banksim
