#pragma once
// What the road benchmarks share: banksim, a staged tree pointed at it and
// the core loaded from that tree with the main program's side of the shared
// components; and the plain road, HTTPS POSTs of a message in GBK straight to
// banksim, one kept-alive connection per caller in one session of the demo
// operator.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "banksim/testing/banksim_process.h"
#include "tests/banksim/bank_client.h"
#include "tests/e2e/core_client.h"
#include "tests/e2e/staged_tree.h"

namespace qnbench {

inline constexpr int kCallerCounts[] = {1, 8, 32, 128};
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

class PlainRoad {
public:
    // Signs the demo operator on; throws std::runtime_error when it fails.
    PlainRoad(const banksim::harness::BanksimProcess& bank, const std::string& message);

    // One POST by that caller; true for a 200 with status "AAAAAAA".
    bool Post(int caller, const std::map<std::string, std::string>& headers = {});
    banksim_test::BankClient& First() { return *clients_.front(); }
    // The message as it goes on the wire.
    const std::string& Body() const { return body_; }

private:
    std::vector<std::unique_ptr<banksim_test::BankClient>> clients_;
    std::string action_;
    std::string body_;
};

}  // namespace qnbench
