/*
 * Builds and takes down the surroundings of a core run. The order in SetUp matters: the bank must
 * be running before its address can go into the tree's configuration, and the core is loaded from
 * that tree afterwards. SignOn and Transact drive the core, and the values used for signing on
 * gather in secrets, which TearDown looks for in the logs.
 */
#include "tests/e2e/e2e_fixture.h"

#include "platform/module_loader.h"

namespace e2e {

void CoreRun::SetUp() {
    banksim::harness::BanksimConfig config;
    config.dataFolder = BankDataFolder();
    bank = std::make_unique<banksim::harness::BanksimProcess>(config);
    ASSERT_TRUE(bank->Start()) << bank->LastError();
    tree = std::make_unique<StagedTree>();
    tree->SetSysConfig("APPLICATION.COMM", "HOST0", bank->Host0());
    core = std::make_unique<CoreLibrary>(tree->CoreLibrary());
    ASSERT_TRUE(core->Bound()) << core->LoadError();
    main = std::make_unique<MainProgramSide>(tree->Bin());
    secrets = {kPassword, tree->Password()};
}

void CoreRun::TearDown() {
    main.reset();
    core.reset();
    // gtest runs TearDown even after a fatal failure in SetUp, so the tree may not exist yet when
    // the bank did not start.
    if (!tree || !bank) return;
    // A core still mapped would run its take-down at exit, writing into a
    // tree that is gone by then.
    if (platform::ModuleHandle stayed = platform::FindLoadedModule(tree->CoreLibrary())) {
        ADD_FAILURE() << "the core stayed loaded after its unload";
        platform::FreeModule(stayed);
    }
    const std::string logs = tree->LogText() + bank->ReadLog();
    for (const std::string& secret : secrets) {
        // Searching for an empty text gives position 0, which would be reported as a leak.
        if (!secret.empty()) {
            EXPECT_EQ(logs.find(secret), std::string::npos) << "a log holds the secret " << secret;
        }
    }
}

void CoreRun::SignOn() {
    const CallResult started = core->InitCom();
    ASSERT_TRUE(started.ok) << started.text;
    const std::string sealed = main->SealPassword(kPassword, tree->SysData());
    secrets.push_back(sealed);
    const CallResult login = core->Login(kUser, sealed, kCustomer);
    ASSERT_TRUE(login.ok) << login.text;
    const std::string token = main->StoredValue("ENCRYPTPASSWD");
    ASSERT_FALSE(token.empty());
    secrets.push_back(token);
}

ebank::EBStream CoreRun::Transact(const std::string& request) {
    const CallResult result = core->Trans(request);
    // EXPECT and not ASSERT, because gtest's fatal assertions work only in functions returning
    // void.
    EXPECT_TRUE(result.ok) << result.text;
    if (!result.ok) return ebank::EBStream();
    const ebank::EBStream reply(result.text);
    EXPECT_EQ(reply.GetValue("status"), "AAAAAAA") << result.text;
    return reply;
}

}  // namespace e2e
