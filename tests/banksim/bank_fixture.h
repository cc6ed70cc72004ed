#pragma once
// A banksim with the tests' own small data folder, one per test.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bank_client.h"
#include "banksim/testing/banksim_process.h"

namespace banksim_test {

inline std::string FixtureData() { return BANKSIM_FIXTURE_DATA; }

// A copy of the fixture data the test may change.
class DataCopy {
public:
    DataCopy();
    ~DataCopy();
    const std::string& Folder() const { return folder_; }
    void Write(const std::string& relativePath, const std::string& content) const;

private:
    std::string folder_;
};

class BankTest : public ::testing::Test {
protected:
    void SetUp() override { StartBank(FixtureData()); }

    void StartBank(const std::string& dataFolder, std::vector<std::string> arguments = {}) {
        bank_ = std::make_unique<banksim::harness::BanksimProcess>(
            banksim::harness::BanksimConfig{dataFolder, "", std::move(arguments)});
        ASSERT_TRUE(bank_->Start()) << bank_->LastError();
        client_ = std::make_unique<BankClient>(*bank_);
    }

    banksim::harness::BanksimProcess& Bank() { return *bank_; }
    BankClient& Client() { return *client_; }

    std::unique_ptr<banksim::harness::BanksimProcess> bank_;
    std::unique_ptr<BankClient> client_;
};

}  // namespace banksim_test
