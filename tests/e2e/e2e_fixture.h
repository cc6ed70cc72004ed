#pragma once
// One run of the core library against banksim: a bank of the test's own on
// a free loopback port, a staged tree whose configuration points at it, the
// core loaded from that tree by path, and the main program's side of the
// shared components. Whatever the test signs on with is a secret that no log
// of the run may hold.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "banksim/testing/banksim_process.h"
#include "ebank/ebstream.h"
#include "tests/e2e/core_client.h"
#include "tests/e2e/demo_messages.h"
#include "tests/e2e/staged_tree.h"

namespace e2e {

class CoreRun : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The bank's data folder; the default is the staged demo data.
    virtual std::string BankDataFolder() { return std::string(); }

    // QnInitCom, then the sign-on of the demo operator with a password-control
    // text from a key exchange over the channel.
    void SignOn();
    // A transaction that must succeed; its reply.
    ebank::EBStream Transact(const std::string& request);

    std::unique_ptr<banksim::harness::BanksimProcess> bank;
    std::unique_ptr<StagedTree> tree;
    std::unique_ptr<CoreLibrary> core;
    std::unique_ptr<MainProgramSide> main;
    std::vector<std::string> secrets;
};

}  // namespace e2e
