#pragma once
// What the road benchmarks share: banksim, a staged tree pointed at it and
// the core loaded from that tree with the main program's side of the shared
// components; and the plain road, HTTPS POSTs of a message in GBK straight to
// banksim, one kept-alive connection per caller in one session of the demo
// operator, as lean as a client of the bank can be.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "banksim/testing/banksim_process.h"
#include "tests/banksim/bank_client.h"
#include "tests/e2e/core_client.h"
#include "tests/e2e/staged_tree.h"

namespace qnbench {

inline const std::vector<int> kCallerCounts = {1, 8, 32, 128};
inline constexpr int kMostCallers = 128;

struct CoreOverBank {
    std::unique_ptr<banksim::harness::BanksimProcess> bank;
    std::unique_ptr<e2e::StagedTree> tree;
    std::unique_ptr<e2e::CoreLibrary> core;
    std::unique_ptr<e2e::MainProgramSide> main;

    // Starts banksim, stages the tree and loads the core (not yet started);
    // throws std::runtime_error.
    void Start();
};

// One caller's kept-alive connection, set up once: the body, the headers
// and the options do not change from call to call, and the reply is only
// looked at for its HTTP status and the success code.
class LeanConnection {
public:
    LeanConnection(const banksim::harness::BanksimProcess& bank, const std::string& body,
                   const std::vector<std::string>& headers);
    ~LeanConnection();
    LeanConnection(const LeanConnection&) = delete;
    LeanConnection& operator=(const LeanConnection&) = delete;

    // One POST; true for a 200 whose body holds "AAAAAAA". `extra` headers
    // go with this call only.
    bool Post(const std::vector<std::string>& extra = {});

private:
    CURL* curl_;
    curl_slist* headers_ = nullptr;
    std::vector<std::string> fixed_;
    std::string url_;
    std::string caFile_;
    std::string reply_;
};

class PlainRoad {
public:
    // Signs the demo operator on; throws std::runtime_error when it fails.
    PlainRoad(const banksim::harness::BanksimProcess& bank, const std::string& message);
    ~PlainRoad();

    // One POST by that caller; true for a 200 with status "AAAAAAA".
    bool Post(int caller, const std::vector<std::string>& extraHeaders = {});
    banksim_test::BankClient& First() { return *first_; }
    // The message as it goes on the wire.
    const std::string& Body() const { return body_; }

private:
    std::unique_ptr<banksim_test::BankClient> first_;
    std::vector<std::unique_ptr<LeanConnection>> connections_;
    std::string body_;
};

}  // namespace qnbench
