/*
 * Builds what the road benchmarks call into. One part starts the bank process, points a staged
 * tree at its address and loads the core library from that tree; the other signs on once and
 * readies a client per caller, which then posts one fixed, already encoded message. Both report a
 * failed setup by throwing, so a benchmark that gets past it has a bank that answered.
 */
#include "bench/common/bank_roads.h"

#include <stdexcept>

#include "ebank/ebstream.h"
#include "tests/e2e/demo_messages.h"

namespace qnbench {

void CoreOverBank::Start() {
    banksim::harness::BanksimConfig config;
    config.extraArguments = {"--threads", "600"};  // a kept connection holds a thread
    // The bank comes first because HOST0 needs its port, and HOST0 is set before the core is
    // loaded from the tree.
    bank = std::make_unique<banksim::harness::BanksimProcess>(config);
    if (!bank->Start()) throw std::runtime_error(bank->LastError());
    tree = std::make_unique<e2e::StagedTree>();
    tree->SetSysConfig("APPLICATION.COMM", "HOST0", bank->Host0());
    core = std::make_unique<e2e::CoreLibrary>(tree->CoreLibrary());
    if (!core->Bound()) throw std::runtime_error(core->LoadError());
    main = std::make_unique<e2e::MainProgramSide>(tree->Bin());
}

PlainRoad::PlainRoad(const banksim::harness::BanksimProcess& bank, const std::string& message) {
    ebank::EBStream gbk(message);
    action_ = gbk.GetValue("action");
    gbk.SetEncoding("GBK");
    body_ = banksim_test::GbkBytes(gbk);
    auto first = std::make_unique<banksim_test::BankClient>(bank);
    const banksim_test::HttpReply login = banksim_test::Login(*first, e2e::kUser, e2e::kCustomer, e2e::kPassword);
    if (login.Status() != "AAAAAAA") throw std::runtime_error("plain login: " + login.Status());
    const std::string session = first->session;
    clients_.push_back(std::move(first));
    // One sign-on serves every client: the others only copy the session.
    while (static_cast<int>(clients_.size()) < kMostCallers) {
        clients_.push_back(std::make_unique<banksim_test::BankClient>(bank));
        clients_.back()->session = session;
    }
}

// A caller outside 0 to 127 makes at() throw.
bool PlainRoad::Post(int caller, const std::map<std::string, std::string>& headers) {
    const banksim_test::HttpReply reply = clients_.at(static_cast<std::size_t>(caller))
                                              ->SendBytes(action_, body_, "text/xml; charset=GBK", headers);
    return reply.httpStatus == 200 && reply.Status() == "AAAAAAA";
}

}  // namespace qnbench
