#pragma once
// The bank on the wire: HTTPS POSTs to ".../QnServlet" on 127.0.0.1, bodies
// and replies in GBK, the session header, the fault switches, the request
// log; beside it the admin endpoint (plain HTTP on 127.0.0.1, token-guarded).

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "banksim/bank_data.h"
#include "banksim/bank_identity.h"
#include "banksim/bank_service.h"
#include "banksim/bank_state.h"
#include "banksim/connection_registry.h"
#include "banksim/fault_switches.h"
#include "banksim/options.h"
#include "banksim/request_record.h"

namespace banksim {

class BankServer {
public:
    BankServer(const Options& options, const BankData& data, const BankIdentity& identity, RequestLog& log);
    ~BankServer();
    BankServer(const BankServer&) = delete;
    BankServer& operator=(const BankServer&) = delete;

    // Binds the listeners; false with the reason.
    bool Bind(std::string& error);
    int Port() const { return port_; }
    int AdminPort() const { return adminPort_; }
    const std::string& AdminToken() const { return adminToken_; }

    // Serves until Stop; returns once every connection has ended.
    void Run();
    // Safe from any thread. A listener that is not running yet is left
    // alone, so a caller repeats Stop until Run has returned.
    void Stop();

private:
    void ConfigureTls();
    void ConfigureAdmin();
    void HandleBankRequest(const httplib::Request& request, httplib::Response& response);
    // Waits the delay unless a stop comes first.
    void Delay(int milliseconds);

    const Options& options_;
    const BankIdentity& identity_;
    RequestLog& log_;
    BankState state_;
    BankService service_;
    FaultSwitches faults_;
    RequestStats stats_;
    ConnectionRegistry connections_;

    httplib::SSLServer tls_;
    httplib::Server admin_;
    int listenSocket_ = -1;
    int port_ = 0;
    int adminPort_ = -1;
    std::string adminToken_;
    std::thread adminThread_;

    std::atomic<bool> stopping_{false};
    std::mutex stopMutex_;  // one Stop at a time
    bool tlsStopped_ = false;
    std::atomic<bool> adminStopped_{false};
    std::mutex delayMutex_;
    std::condition_variable stopSignal_;
};

}  // namespace banksim
