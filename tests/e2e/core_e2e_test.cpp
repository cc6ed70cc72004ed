// The core library from load to unload, against banksim and a staged tree.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ebank/ini.h"
#include "ebank/list.h"
#include "tests/components/component_test_support.h"
#include "tests/e2e/e2e_fixture.h"

namespace {

using e2e::CallResult;
using e2e::CoreRun;
using e2e::Request;

using e2e::BalanceQuery;
using e2e::BatchPayment;
using e2e::Payment;

// A text without CRLF comes back whole: find then gives npos, and substr takes that as "up to the
// end". A bare code can therefore be compared the same way as a code with further lines behind it.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find("\r\n")); }

// Hits do not overlap, because the search goes on behind the whole part: "aa" is found once in
// "aaa". The part must not be empty, or the search would never move forward.
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

std::string Repeated(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += text;
    return repeated;
}

TEST_F(CoreRun, CompanyTransactionsAfterSignOn) {
    SignOn();
    EXPECT_EQ(core->GetbNeed(), 0);  // the demo operator's certificate is far from its end

    const ebank::EBStream balance = Transact(BalanceQuery());
    EXPECT_EQ(balance.GetValue("acctNo"), e2e::kAccount);
    EXPECT_EQ(balance.GetValue("balance"), "1234567.89");
    EXPECT_FALSE(balance.GetValue("statusText").empty());

    const ebank::EBStream details = Transact(e2e::DetailQuery());
    // DetailQuery asks for 20240101 to 20240131, and the bank's demo data must give three rows for
    // that range.
    EXPECT_EQ(details.GetList("details").GetRowCount(), 3u);
    EXPECT_EQ(Transact(Payment()).GetValue("transNo").substr(0, 1), "P");
    EXPECT_EQ(Transact(BatchPayment()).GetValue("transNo").substr(0, 1), "B");

    // Refused by the field checks: nothing reaches the bank.
    struct Refusal {
        const char* name;
        std::string request;
        const char* firstCode;
    };
    const Refusal refusals[] = {
        {"mandatory field missing", Request({{"action", "QNQRYBAL"}}), "ED11306"},
        // 30 Chinese characters: 60 bytes, but 62 as the host counts them.
        {"longer than the host allows", Payment(Repeated("汉", 30)), "ED11316"},
        {"unknown action", Request({{"action", "QNNOSUCH"}}), "ED11311"},
    };
    for (const Refusal& refusal : refusals) {
        // Called directly and not through Transact, which would record a test failure for any
        // reply that is not a success.
        const CallResult refused = core->Trans(refusal.request);
        EXPECT_FALSE(refused.ok) << refusal.name;
        // The codes are seven characters long and more text may follow them, so only that prefix
        // is compared; the whole text is shown on a mismatch.
        EXPECT_EQ(refused.text.substr(0, 7), refusal.firstCode) << refusal.name << ": " << refused.text;
    }
    // One balance query and one payment succeeded above, and two of the refusals use the same
    // action codes. A refused request that still got through would raise one of these counts to 2.
    EXPECT_EQ(bank->Count("QNQRYBAL"), 1);
    EXPECT_EQ(bank->Count("QNPAYMNT"), 1);
}

TEST_F(CoreRun, SignOnRefusedForExpiredCertificatesAndBadArguments) {
    // InitCom alone, since SignOn would also log the demo operator in, and this test needs the
    // first login to be the refused one.
    ASSERT_TRUE(core->InitCom().ok);
    const std::string sealed = main->SealPassword("Expire1234", tree->SysData());
    // Both the sealed text and the plain password are registered, so TearDown looks for either
    // form in the logs.
    secrets.push_back(sealed);
    secrets.push_back("Expire1234");
    const CallResult expired = core->Login("expired01", sealed, "C100004");
    EXPECT_FALSE(expired.ok);
    EXPECT_EQ(expired.text, "ED11111");

    // The gate is open again, and the operator signs on.
    const std::string demo = main->SealPassword(e2e::kPassword, tree->SysData());
    secrets.push_back(demo);
    EXPECT_TRUE(core->Login(e2e::kUser, demo, e2e::kCustomer).ok);
}

TEST_F(CoreRun, ExpiredSessionAndRelogin) {
    SignOn();
    Transact(BalanceQuery());

    ASSERT_TRUE(bank->ExpireSessions());
    // The session was ended on the bank's side only, so the core learns of it from the answer to
    // this call.
    const CallResult expired = core->Trans(BalanceQuery());
    EXPECT_FALSE(expired.ok);
    EXPECT_EQ(FirstLine(expired.text), "FRNF009") << expired.text;

    // The main program's automatic new login with the token of the last one.
    const CallResult relogin =
        core->Login(e2e::kUser, main->StoredValue("ENCRYPTPASSWD"), e2e::kCustomer, "", "reLogin");
    ASSERT_TRUE(relogin.ok) << relogin.text;
    // The stored value is read again because the new login may have replaced it. SignOn already
    // registered the earlier one, so both are looked for in the logs.
    secrets.push_back(main->StoredValue("ENCRYPTPASSWD"));
    EXPECT_EQ(Transact(BalanceQuery()).GetValue("acctNo"), e2e::kAccount);
}

TEST_F(CoreRun, SettingsRoundTrip) {
    ASSERT_TRUE(core->InitCom().ok);  // switches the day log on
    const CallResult before = core->GetConfig();
    ASSERT_TRUE(before.ok) << before.text;
    // SetUp wrote this address into the encrypted configuration before the core was loaded, so the
    // match shows that the core read the tree's own file.
    EXPECT_EQ(ebank::EBStream(before.text).GetValue("HOST0"), bank->Host0());
    EXPECT_EQ(ebank::EBStream(before.text).GetValue("LogFlag"), "Y");

    const std::string proxyPassword = "Pr0xy-Pass-77";
    secrets.push_back(proxyPassword);
    const std::string proxy = "10.1.2.3:3128;proxyuser;" + proxyPassword + ";";
    const CallResult set = core->SetConfig(Request({{"Proxy", proxy}, {"APPSERVER", "/qnbank"}}));
    ASSERT_TRUE(set.ok) << set.text;

    const CallResult after = core->GetConfig();
    ASSERT_TRUE(after.ok);
    EXPECT_EQ(ebank::EBStream(after.text).GetValue("Proxy"), proxy);
    EXPECT_EQ(ebank::EBStream(after.text).GetValue("APPSERVER"), "/qnbank");
    // Reading the file itself shows that the settings were saved and not merely held in memory.
    // The two keys arrive in one flat request but land in different sections.
    const ebank::Ini saved(tree->Decrypted("SysData/SYSCONFIG.XML"));
    EXPECT_EQ(saved.GetField("APPLICATION.PROXY", "Proxy").GetValue(), proxy);
    EXPECT_EQ(saved.GetField("APPLICATION.COMM", "APPSERVER").GetValue(), "/qnbank");

    EXPECT_EQ(core->SetConfig(Request({{"CertLogin", "N"}})).text, "ED11404");
    EXPECT_EQ(core->SetConfig("not a message").text, "ED11403");
    // The request must appear in the log, while TearDown requires that the proxy password does
    // not. Together they demand that the request is logged without its password.
    EXPECT_NE(tree->LogText().find("QnSetConfig 收到请求报文--"), std::string::npos);
}

TEST_F(CoreRun, LogoutReleaseAndUnload) {
    SignOn();
    Transact(BalanceQuery());

    const CallResult logout = core->Logout(e2e::kUser);
    ASSERT_TRUE(logout.ok) << logout.text;
    EXPECT_EQ(bank->Count("QNLOGOUT"), 1);
    // The code is the same as for an expired session, since the channel still runs. Only after
    // ReleaseCom does the same call give ED11320.
    const CallResult afterLogout = core->Trans(BalanceQuery());
    EXPECT_EQ(FirstLine(afterLogout.text), "FRNF009");

    core->ReleaseCom();
    EXPECT_EQ(core->Trans(BalanceQuery()).text, "ED11320");
    // The unload comes before the log is read, so that the text also holds what the take-down
    // writes. The tree starts with an empty log folder, so the counts below cover this run alone.
    EXPECT_TRUE(core->Unload());

    // Each of the four workers ended through its loop; the take-down ran.
    const std::string log = tree->LogText();
    EXPECT_EQ(Occurrences(log, "[Get QuitFlag,Exit]"), 4u);
    EXPECT_NE(log.find("<stream><status>AAAAAAA</status><statusText>OK</statusText></stream>"), std::string::npos);
}

TEST_F(CoreRun, SecondInitComEndsTheOldPoolOnceTheNewOneRuns) {
    SignOn();
    ASSERT_TRUE(core->InitCom().ok);
    const std::string log = tree->LogText();
    // SignOn started the first pool, so the last such mark belongs to the second one. It splits
    // the log into the time before and after the new pool was complete.
    const std::size_t secondPoolDone = log.rfind("[InitPool End]");
    ASSERT_NE(secondPoolDone, std::string::npos);
    // The four workers of the first pool end after the second one is complete.
    EXPECT_EQ(Occurrences(log.substr(0, secondPoolDone), "[Get QuitFlag,Exit]"), 0u);
    // Exactly four, not eight: the old workers have quit and the new ones are still running.
    EXPECT_EQ(Occurrences(log.substr(secondPoolDone), "[Get QuitFlag,Exit]"), 4u);
    // No login is made in between, so the session must survive the second InitCom.
    EXPECT_EQ(Transact(BalanceQuery()).GetValue("acctNo"), e2e::kAccount);
}

// The bank serves a changed call-frequency file: one payment an hour.
class SynchronisedRun : public CoreRun {
protected:
    // SetUp calls this before it starts the bank, so the bank finds the edited file from the
    // outset. The edit is made in a copy, which leaves the default data unchanged for other tests.
    std::string BankDataFolder() override {
        const std::filesystem::path data = folder_.Path() / "data";
        std::filesystem::copy(banksim::harness::DefaultDataFolder(), data, std::filesystem::copy_options::recursive);
        const std::string file = (data / "params/TRANSFRQ.XML").string();
        ebank::Ini limits(e2e::ReadFile(file));
        limits.SetValue("PAYMENT", "cycle", "3600");
        limits.SetValue("PAYMENT", "max", "1");
        limits.SetValue("PAYMENT", "interval", "3600");
        e2e::WriteFile(file, limits.ToString());
        return data.string();
    }

    componenttest::TempFolder folder_;
};

TEST_F(SynchronisedRun, ParameterFilesSynchronisedAfterLogin) {
    // Taken before the sign-on, because the login is what triggers the synchronisation; the
    // comparison below needs the earlier state.
    const std::string rulesBefore = tree->Decrypted("SysProp/TRANSCFG.XML");
    SignOn();
    EXPECT_EQ(bank->Count("QNSYNFIL"), 1);  // only the changed file is fetched
    const ebank::Ini limits(tree->Decrypted("SysProp/TRANSFRQ.XML"));
    EXPECT_EQ(limits.GetField("PAYMENT", "max").GetValue(), "1");
    EXPECT_EQ(tree->Decrypted("SysProp/TRANSCFG.XML"), rulesBefore);

    // The reloaded limit holds from the next call on.
    Transact(Payment());
    // With a maximum of 1, the payment above uses up the hour's allowance and this one is refused
    // inside the core. The bank's count therefore stays at 1.
    const CallResult refused = core->Trans(Payment());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, "ED11308");
    EXPECT_EQ(bank->Count("QNPAYMNT"), 1);
    EXPECT_NE(tree->LogText().find("[最大无限制调用次数:1]"), std::string::npos);
}

TEST(FailedStartup, EveryExportFailsWithTheStartupCode) {
    e2e::StagedTree tree;
    // The library is removed before the core is loaded, so the start-up itself fails. Loading and
    // binding the exports must still succeed, or there would be nothing to call.
    tree.Remove("Bin/libError.so");
    e2e::CoreLibrary core(tree.CoreLibrary());
    ASSERT_TRUE(core.Bound()) << core.LoadError();

    const CallResult results[] = {
        core.InitCom(),
        core.Login(e2e::kUser, "QG1:x", e2e::kCustomer),
        core.Trans(BalanceQuery()),
        core.GetConfig(),
        core.SetConfig(Request({{"LogFlag", "N"}})),
        core.Logout(e2e::kUser),
    };
    // Iterated by reference, because the address tells InitCom's entry from the others; a copy
    // would never equal &results[0]. InitCom must stay first in the array.
    for (const CallResult& result : results) {
        EXPECT_FALSE(result.ok);
        // QnInitCom's failure texts all end with its own code.
        EXPECT_EQ(result.text, &result == &results[0] ? "ED12045\r\nED11103" : "ED12045");
    }
    EXPECT_EQ(core.GetbNeed(), 0);
    core.ReleaseCom();
    EXPECT_TRUE(core.Unload());
}

}  // namespace
