// The core-library client over a scripted core library: the binding by
// ordinal, the error buffer, and what TQnCom sends and keeps.

#include <gtest/gtest.h>

#include <string>

#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "intf/Qnutil_globals.h"
#include "intf/Safecomintf.h"
#include "server/Qncom.h"
#include "server/Qncoreintf.h"
#include "tests/server/server_test_support.h"

namespace {

using servertest::FakeCore;
using servertest::StagedComponents;
using servertest::ThrownBy;

// Drives the core-library client against a fake core whose answers are scripted by name and whose
// calls are recorded as text with the arguments joined by bars. A test scripts a reply or an
// error, calls the client, and compares the exception items or the recorded calls. The fake core,
// the component store and the global strings outlast a test, so set-up and tear-down bring them
// back to a known state. The core has to be loaded before a login, and transactions need that
// login.
class QnComTest : public ::testing::Test {
protected:
    void SetUp() override {
        StagedComponents::Get();
        core().Reset();
        // With "1" here every action but the password change would be refused.
        store().SetValue("NEEDUPDATEPASSWD", "0");
        // ReLogin sends this stored value in place of the password given to Login.
        store().SetValue("ENCRYPTPASSWD", "bank-encrypted");
        gMachineInfo = "machine-1";
        gFileCert = "1";
        ASSERT_TRUE(com_.LoadCoreLibrary(core().Path()));
        com_.SetVersion("2.1.0");
    }
    void TearDown() override {
        com_.ReleaseCoreLibrary();
        gMachineInfo.clear();
        gFileCert.clear();
        // Only the channel test fills these two; cleared here, they cannot reach the next test.
        gCertIndex.clear();
        gCspCode.clear();
    }

    static FakeCore& core() { return FakeCore::Get(); }
    static StagedComponents& store() { return StagedComponents::Get(); }

    void SignOn() {
        com_.Login("alice", "control-cipher", "C001", "ID9");
        // Drops the record of the login itself, so that a test can count its own calls from zero
        // or expect none.
        core().Reset();
    }

    TQnCom com_;
};

TEST(QnCoreIntfBinding, RefusesAMissingModuleOrOrdinal) {
    QnCoreIntf unbound(nullptr);
    // ThrownBy gives "ex:" and the exception's items joined by bars, or an empty string when
    // nothing was thrown. A null module is accepted by the constructor and refused at the first
    // call.
    EXPECT_EQ(ThrownBy([&] { unbound.Init(); }), "ex:ED11001");
    EXPECT_EQ(ThrownBy([&] { unbound.Trans("<stream/>"); }), "ex:ED11001");

    platform::ModuleHandle withoutSeven = platform::LoadModule(FAKE_CORE_WITHOUT_7);
    ASSERT_NE(withoutSeven, nullptr) << platform::LastModuleError();
    QnCoreIntf partial(withoutSeven);
    EXPECT_EQ(ThrownBy([&] { partial.Init(); }), "ex:ED11002");
    // One missing ordinal leaves the whole binding undone, not just the function concerned.
    EXPECT_FALSE(partial.IsBound());
    platform::FreeModule(withoutSeven);

    TQnCom com;
    EXPECT_EQ(ThrownBy([&] { com.LoadCoreLibrary("/nonexistent/libQnCore.so"); }), "ex:ED10001");
    EXPECT_EQ(ThrownBy([&] { com.LoadCoreLibrary(FAKE_CORE_WITHOUT_7); }), "ex:ED11002");
    // Neither failed load left a core behind, so the call is refused as unbound.
    EXPECT_EQ(ThrownBy([&] { com.GetCoreConfig(); }), "ex:ED11001");
}

// The items of the core's error buffer become the exception's items; a
// buffer without terminator is read to 255 bytes, one without text still
// names a failure.
TEST_F(QnComTest, ErrorBufferBecomesTheExceptionItems) {
    struct Case {
        const char* script;
        std::string thrown;
    };
    // A line break in the buffer separates items, and a doubled backslash stands for one: the
    // buffer text a\\b arrives as a\b.
    const Case cases[] = {
        {"ED11111", "ex:ED11111"},
        {"ED11306 amount\r\nED11307", "ex:ED11306 amount|ED11307"},
        {"ED11306 a\\\\b\r\nED11307", "ex:ED11306 a\\b|ED11307"},
        {"@fill", "ex:" + std::string(255, 'X')},
        {"@empty", "ex:ED10007"},
    };
    for (const Case& c : cases) {
        core().Set("QnLogin.error", c.script);
        EXPECT_EQ(ThrownBy([&] { com_.Login("alice", "p", "C", "I"); }), c.thrown) << c.script;
        // A login the core refuses leaves the client signed off.
        EXPECT_FALSE(com_.IsLoggedIn());
    }
}

TEST_F(QnComTest, LoginHandsOverEverythingAndKeepsTheBanksPassword) {
    // The core's answer to this query is what NeedUpdate reports after the login.
    core().Set("QnGetbNeed.result", "1");
    const std::string reply = com_.Login("alice", "control-cipher", "C001", "ID9");
    EXPECT_TRUE(com_.IsLoggedIn());
    EXPECT_TRUE(com_.NeedUpdate());
    ebank::EBStream status(reply);
    EXPECT_EQ(status.GetEncoding(), "GB2312");
    EXPECT_EQ(status.GetValue("status"), "AAAAAAA");
    EXPECT_FALSE(status.GetValue("statusText").empty());
    ASSERT_EQ(core().CallsOf("QnLogin").size(), 1u);
    // The fields are version, user name, password, machine information, the two further login
    // arguments, the file certificate flag and the kind of login.
    EXPECT_EQ(core().CallsOf("QnLogin")[0], "2.1.0|alice|control-cipher|machine-1|C001|ID9|1|login");

    core().Reset();
    com_.ReLogin();
    // Everything but the password and the kind is repeated from the last Login, so ReLogin needs
    // no arguments.
    EXPECT_EQ(core().CallsOf("QnLogin"),
              std::vector<std::string>{"2.1.0|alice|bank-encrypted|machine-1|C001|ID9|1|reLogin"});
    // The query for a needed update belongs to the first login and is not repeated.
    EXPECT_TRUE(core().CallsOf("QnGetbNeed").empty());
}

TEST_F(QnComTest, TransactFillsTheUserNameAndKeepsTheRequestEncoding) {
    // Before a login the request is refused in the client, so the core records nothing.
    EXPECT_EQ(ThrownBy([&] { com_.Transact("<stream><action>QNQRYBAL</action></stream>"); }), "ex:ED10002");
    EXPECT_TRUE(core().CallsOf("QnTrans").empty());
    SignOn();

    struct Case {
        const char* name;
        std::string request;
        std::string userName;
    };
    const Case cases[] = {
        {"no user name", "<stream><action>QNQRYBAL</action></stream>", "alice"},
        {"empty user name", "<stream><action>QNQRYBAL</action><userName></userName></stream>", "alice"},
        {"own user name", "<stream><action>QNQRYBAL</action><userName>bob</userName></stream>", "bob"},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty record, so the single call found afterwards is its own.
        core().Reset();
        com_.Transact(c.request);
        ASSERT_EQ(core().CallsOf("QnTrans").size(), 1u) << c.name;
        EXPECT_EQ(ebank::EBStream(core().CallsOf("QnTrans")[0]).GetValue("userName"), c.userName) << c.name;
    }

    core().Set("QnTrans.reply", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><stream><status>AAAAAAA</status></stream>");
    const std::string reply =
        com_.Transact("<?xml version=\"1.0\" encoding=\"GBK\"?><stream><action>QNQRYBAL</action></stream>");
    // The core answered in UTF-8, but the caller gets the encoding its own request declared.
    EXPECT_EQ(ebank::EBStream(reply).GetEncoding(), "GBK");
    EXPECT_EQ(core().BuffersOut(), 0);
}

TEST_F(QnComTest, PasswordChangeDueRefusesEveryOtherAction) {
    SignOn();
    // Set after the login and still effective: the flag is read at the transaction, not remembered
    // from signing on.
    store().SetValue("NEEDUPDATEPASSWD", "1");
    EXPECT_EQ(ThrownBy([&] { com_.Transact("<stream><action>QNQRYBAL</action></stream>"); }), "ex:ED10006");
    EXPECT_TRUE(core().CallsOf("QnTrans").empty());
    EXPECT_EQ(ThrownBy([&] { com_.Transact("<stream><action>QNCHGPWD</action></stream>"); }), "");
    // The one call is the password change; the refused query added none.
    EXPECT_EQ(core().CallsOf("QnTrans").size(), 1u);
}

// A success without a usable reply is a failure, and a buffer handed out
// goes back to the core either way.
TEST_F(QnComTest, UnusableRepliesFailAndBuffersGoBack) {
    SignOn();
    for (const char* shape : {"@null", "@negative"}) {
        core().Set("QnTrans.reply", shape);
        EXPECT_EQ(ThrownBy([&] { com_.Transact("<stream><action>QNQRYBAL</action></stream>"); }), "ex:ED10007")
            << shape;
        EXPECT_EQ(core().BuffersOut(), 0) << shape;
    }
    // Takes the unusable shape away, so the failure below comes from the error text alone.
    core().Set("QnTrans.reply", "");
    core().Set("QnTrans.error", "FRNF009\r\nsession");
    EXPECT_EQ(ThrownBy([&] { com_.Transact("<stream><action>QNQRYBAL</action></stream>"); }), "ex:FRNF009|session");
}

TEST_F(QnComTest, LogoutNeedsAUserNameAndKeepsTheFlagsOnFailure) {
    EXPECT_FALSE(com_.Logout());
    // Without a user name the answer is false and the core is not asked.
    EXPECT_TRUE(core().Calls().empty());

    SignOn();
    core().Set("QnLogout.error", "ED11202");
    EXPECT_FALSE(com_.Logout());
    EXPECT_TRUE(com_.IsLoggedIn());

    core().Set("QnLogout.error", "");
    EXPECT_TRUE(com_.Logout());
    EXPECT_FALSE(com_.IsLoggedIn());
    // The user name stays, so the core is asked again.
    EXPECT_TRUE(com_.Logout());
    // One call each for the refused, the accepted and the repeated logout; the attempt before the
    // login added none.
    EXPECT_EQ(core().CallsOf("QnLogout"), (std::vector<std::string>{"alice", "alice", "alice"}));
}

// An ended session refuses every call with "ED10002" before the core, the
// relogin included, until the operator signs on again.
TEST_F(QnComTest, AnEndedSessionReachesTheCoreNoMore) {
    std::vector<std::string> notices;
    com_.SetSessionEndedNotice([&notices](const std::string& reason) { notices.push_back(reason); });
    SignOn();
    com_.EndSession("ED00064");
    EXPECT_FALSE(com_.IsLoggedIn());
    // The notice has run by the time EndSession returns, once and with the reason passed in.
    EXPECT_EQ(notices, std::vector<std::string>{"ED00064"});
    EXPECT_EQ(ThrownBy([&] { com_.Transact("<stream><action>QNQRYBAL</action></stream>"); }), "ex:ED10002");
    EXPECT_EQ(ThrownBy([&] { com_.ReLogin(); }), "ex:ED10002");
    // The status query answers false where the transaction and the relogin throw.
    EXPECT_FALSE(com_.QueryLoginStatus());
    // SignOn emptied the record, so this covers all three refused calls.
    EXPECT_TRUE(core().Calls().empty());

    // A new login lifts the ended state; nothing else has to be reset.
    com_.Login("alice", "control-cipher", "C001", "ID9");
    core().Set("QnTrans.reply", "<stream><status>AAAAAAA</status></stream>");
    EXPECT_NO_THROW(com_.Transact("<stream><action>QNQRYBAL</action></stream>"));
}

TEST_F(QnComTest, ChannelStartHandsTheCertificateToTheSecureChannel) {
    platform::ModuleHandle stub = platform::LoadModule(CHANNEL_STUB_MODULE);
    ASSERT_NE(stub, nullptr);
    SafeComIntf channel(stub);
    // The client reaches the secure channel through this global, which points at a local object
    // here and must be cleared before that object goes.
    gSafeComIntf = &channel;
    gCertIndex = "-----BEGIN CERTIFICATE-----|key";
    gCspCode = "5";
    com_.InitCom("machine-info");
    EXPECT_TRUE(com_.ChannelStarted());
    EXPECT_EQ(core().CallsOf("QnInitCom"), std::vector<std::string>{"machine-info"});
    // The stub's exports tell what it was handed: the full length shows that the part after the
    // bar went along, and the code arrives as a number.
    EXPECT_EQ(reinterpret_cast<std::uint32_t (*)()>(platform::ProcByName(stub, "StubCertIndexLength"))(),
              gCertIndex.size());
    EXPECT_EQ(reinterpret_cast<std::int32_t (*)()>(platform::ProcByName(stub, "StubCsp"))(), 5);

    // A provider code that is no number fails after the channel started.
    com_.ReleaseCom();
    gCspCode = "5a";
    // The code must be a number as a whole; "5a" is not read as 5.
    EXPECT_EQ(ThrownBy([&] { com_.InitCom("machine-info"); }), "ex:ED10008 5a");
    // The failure does not undo the start, so the channel still has to be released.
    EXPECT_TRUE(com_.ChannelStarted());
    gSafeComIntf = nullptr;

    core().Reset();
    com_.ReleaseCom();
    com_.ReleaseCom();
    // Two releases make one core call, because the second finds no started channel.
    EXPECT_EQ(core().CallsOf("QnReleaseCom").size(), 1u);
    core().Set("QnInitCom.error", "ED11A01\r\nED11103");
    EXPECT_EQ(ThrownBy([&] { com_.InitCom("m"); }), "ex:ED11A01|ED11103");
    EXPECT_FALSE(com_.ChannelStarted());
}

TEST_F(QnComTest, PasswordChangeAlwaysReleasesTheChannel) {
    // Without a signed-on user the change answers false rather than throwing.
    EXPECT_FALSE(com_.ChangePassword("old", "new"));
    SignOn();
    struct Case {
        const char* name;
        const char* reply;
        const char* error;
        std::string outcome;
    };
    const Case cases[] = {
        {"accepted", "<stream><status>AAAAAAA</status></stream>", "", "true"},
        {"refused", "<stream><status>ED00070</status></stream>", "", "false"},
        {"failed", "", "ED11309", "ex:ED11309"},
    };
    for (const Case& c : cases) {
        core().Reset();
        // Started anew in each round, since the password change before it released the channel.
        com_.InitCom("m");
        core().Set("QnTrans.reply", c.reply);
        core().Set("QnTrans.error", c.error);
        bool ok = false;
        std::string outcome = ThrownBy([&] { ok = com_.ChangePassword("old-cipher", "new-cipher"); });
        // Folds the three ways out into one text: an exception keeps its items, otherwise the
        // returned value decides.
        if (outcome.empty()) outcome = ok ? "true" : "false";
        EXPECT_EQ(outcome, c.outcome) << c.name;
        EXPECT_FALSE(com_.ChannelStarted()) << c.name;
        EXPECT_EQ(core().CallsOf("QnReleaseCom").size(), 1u) << c.name;

        ASSERT_EQ(core().CallsOf("QnTrans").size(), 1u) << c.name;
        ebank::EBStream sent(core().CallsOf("QnTrans")[0]);
        EXPECT_EQ(sent.GetValue("action"), "QNCHGPWD");
        EXPECT_EQ(sent.GetValue("userName"), "alice");
        EXPECT_EQ(sent.GetValue("timeStamp").size(), 8u);
        // Both passwords travel in one row of this list, and the encrypted mark stands on the list
        // as well as on the field.
        const ebank::List& masked = sent.GetList("MaskField");
        ASSERT_EQ(masked.GetRowCount(), 1u) << c.name;
        EXPECT_EQ(masked.GetAttributes().at("encrypted"), "y");
        const ebank::Row& row = masked.GetRowRefConst(0);
        EXPECT_EQ(row.GetField("oldPassWord").GetValue(), "old-cipher");
        EXPECT_EQ(row.GetField("newPassWord").GetValue(), "new-cipher");
        EXPECT_EQ(row.GetField("newPassWord").GetAttributes().at("encrypted"), "y");
    }
}

TEST_F(QnComTest, LoginStatusQueryAsksForTheStoredUser) {
    EXPECT_FALSE(com_.QueryLoginStatus());
    EXPECT_TRUE(core().Calls().empty());
    SignOn();
    core().Set("QnTrans.reply", "<stream><status>AAAAAAA</status></stream>");
    EXPECT_TRUE(com_.QueryLoginStatus());
    ebank::EBStream sent(core().CallsOf("QnTrans").at(0));
    EXPECT_EQ(sent.GetValue("action"), "QNLOGSTA");
    EXPECT_EQ(sent.GetValue("userName"), "alice");
    core().Set("QnTrans.reply", "<stream><status>FRNF009</status></stream>");
    // A reply that arrives but carries this other status counts as not signed on, without an
    // exception.
    EXPECT_FALSE(com_.QueryLoginStatus());
}

TEST_F(QnComTest, CoreSettingsPassThrough) {
    core().Set("QnGetConfig.reply", "<stream><Language>English</Language></stream>");
    EXPECT_EQ(com_.GetCoreConfig(), "<stream><Language>English</Language></stream>");
    EXPECT_TRUE(com_.SetCoreConfig("<stream><LogFlag>Y</LogFlag></stream>"));
    core().Set("QnSetConfig.error", "ED11404 Foo");
    // A setting the core refuses comes back as false; the error text is not thrown.
    EXPECT_FALSE(com_.SetCoreConfig("<stream><Foo>1</Foo></stream>"));
    EXPECT_EQ(core().BuffersOut(), 0);
}

// Once the core is unloaded, calls fail instead of jumping into it.
TEST_F(QnComTest, CallsAfterTheCoreWasReleasedFail) {
    SignOn();
    com_.InitCom("m");
    core().Reset();
    com_.ReleaseCoreLibrary();
    // Releasing the library first releases the channel that is still started, while the core can
    // still be called.
    EXPECT_EQ(core().CallsOf("QnReleaseCom").size(), 1u);
    // The code is the one for an unbound core, not the one for a missing login: the login state
    // survives the release.
    EXPECT_EQ(ThrownBy([&] { com_.Transact("<stream><action>QNQRYBAL</action></stream>"); }), "ex:ED11001");
    EXPECT_FALSE(com_.Logout());
    EXPECT_TRUE(com_.LoadCoreLibrary(core().Path()));
    // For the same reason the transaction works after loading again without a new Login.
    EXPECT_EQ(ThrownBy([&] { com_.Transact("<stream><action>QNQRYBAL</action></stream>"); }), "");
}

}  // namespace
