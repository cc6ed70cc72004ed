#pragma once
// The admin endpoint: plain HTTP on 127.0.0.1, every request carrying the
// header X-Qn-Admin-Token with the token of the ready file.
//   GET  /admin/ping                               "ok"
//   GET  /admin/stats                              arrivals and answers per action, last request
//   POST /admin/expire-sessions                    every current session expires
//   POST /admin/expire-at-once?on=1|0              sessions expire as soon as made
//   POST /admin/delay?ms=N                         delay every reply
//   POST /admin/status?action=A&status=S           answer A with status S (no S: clear)
//   POST /admin/http-status?action=A&code=N        answer A with HTTP status N (0: clear)
//   POST /admin/garbage?action=A&on=1|0            answer A with bytes that are not a message
//   POST /admin/drop?action=A&on=1|0               close A's connection without a reply
//   POST /admin/refuse-tls?on=1|0                  refuse TLS handshakes
//   POST /admin/unlock?user=U                      unlock a user, reset its failures
//   POST /admin/reset                              clear every fault switch
// A is an action code or "*" for every action.

#include <httplib.h>

#include <string>

#include "banksim/bank_state.h"
#include "banksim/fault_switches.h"
#include "banksim/request_record.h"

namespace banksim {

struct AdminTargets {
    FaultSwitches& faults;
    BankState& state;
    RequestStats& stats;
    const std::string& token;
};

void RegisterAdminRoutes(httplib::Server& server, AdminTargets targets);

}  // namespace banksim
