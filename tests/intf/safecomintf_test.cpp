// SafeComIntf in the build this file is compiled for (the core's, or the main
// program's with QN_MAIN_PROGRAM): binding, the call convention and the
// Traditional Chinese conversion around a send.

#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "ebank/ini.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "intf/Safecomintf.h"
#include "intf/Translateintf.h"
#include "tests/components/component_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using componenttest::ThrownBy;

using StubTextProc = const char* (*)();
using StubLengthProc = std::uint32_t (*)();
using StubCspProc = std::int32_t (*)();

// The configuration store and the conversion component of the deliverable,
// with the language the test asks for.
class SafeComIntfTest : public ::testing::Test {
protected:
    // SafeComIntf is given just a module handle, so the store and the translator have to be in
    // place through the globals before a test builds one. The store is bound first because
    // UseLanguage writes into it.
    void SetUp() override {
        pubInfoModule_ = componenttest::LoadStaged(PUBINFO_MODULE);
        ASSERT_NE(pubInfoModule_, nullptr);
        store_.Init(pubInfoModule_);
        gPubInfoIntf = &store_;
        translate_.Init(pubInfoModule_);
        gTranslateIntf = &translate_;
        stub_ = componenttest::LoadStaged(CHANNEL_STUB_MODULE);
        ASSERT_NE(stub_, nullptr);
        UseLanguage("Simplified Chinese");
    }
    // The wrappers are members and die with the fixture; pointers left in the globals would dangle
    // in the next test.
    void TearDown() override {
        gPubInfoIntf = nullptr;
        gTranslateIntf = nullptr;
    }

    // Must come before the SafeComIntf is constructed, since a later change of language does not
    // reach it.
    void UseLanguage(const std::string& language) {
        store_.SetIni("SYSCONFIG_DATA",
                      ebank::Ini("<ini><section name=\"APPLICATION.LANG\"><Language>" + language +
                                 "</Language></section></ini>"));
    }
    // The text is copied into a string here, so a later send cannot change what a test has already
    // read.
    std::string StubReceived() const {
        return reinterpret_cast<StubTextProc>(platform::ProcByName(stub_, "StubReceived"))();
    }

    platform::ModuleHandle pubInfoModule_ = nullptr;
    platform::ModuleHandle stub_ = nullptr;
    PubInfoIntf store_;
    TranslateIntf translate_{componenttest::LoadStaged(TRANSLATE_MODULE)};
};

TEST_F(SafeComIntfTest, BindsTheOrdinalsOfItsBuild) {
    struct Case {
        const char* path;
        bool coreBinds;
        bool mainBinds;
    };
    // Ordinals 5 and 12 are needed by both builds, 13 to 15 by the main program alone. A module
    // without one of those three therefore binds in the core and is refused in the main program.
    const Case cases[] = {
        {SAFECOM_MODULE, true, true},
        {SAFECOM_NO5_MODULE, false, false},
        {SAFECOM_NO12_MODULE, false, false},
        {SAFECOM_NO13_MODULE, true, false},
        {SAFECOM_NO14_MODULE, true, false},
        {SAFECOM_NO15_MODULE, true, false},
    };
    for (const Case& c : cases) {
        platform::ModuleHandle module = componenttest::LoadStaged(c.path);
#ifdef QN_MAIN_PROGRAM
        const bool binds = c.mainBinds;
#else
        const bool binds = c.coreBinds;
#endif
        // Binding happens in the constructor, and each missing ordinal gives the same code.
        EXPECT_EQ(ThrownBy([&] { SafeComIntf intf(module); }), binds ? "" : "ex:ET16024") << c.path;
    }
}

TEST_F(SafeComIntfTest, ReadsTheLanguageOnceAtConstruction) {
    UseLanguage("Traditional Chinese");
    SafeComIntf intf(stub_);
    EXPECT_EQ(intf.Language(), "Traditional Chinese");
    UseLanguage("English");
    EXPECT_EQ(intf.Language(), "Traditional Chinese");
}

TEST_F(SafeComIntfTest, TraditionalChineseIsConvertedBothWays) {
    struct Case {
        const char* language;
        bool converts;
    };
    // The language must match exactly: lower case and an empty value both mean no conversion.
    const Case cases[] = {
        {"Traditional Chinese", true}, {"Simplified Chinese", false}, {"English", false},
        {"traditional chinese", false}, {"", false},
    };
    const std::string traditional = "<stream><recName>繁體中文</recName></stream>";
    const std::string simplified = "<stream><recName>繁体中文</recName></stream>";
    for (const Case& c : cases) {
        UseLanguage(c.language);
        // Built anew for each case because the language is read once at construction.
        SafeComIntf intf(stub_);
        // The stub echoes what reached it, so the reply is converted back.
        EXPECT_EQ(intf.Send("QNPAYMNT", traditional, 1), traditional) << c.language;
        // Read before the second send, which would replace what the stub holds. With conversion
        // the channel sees simplified text even though the caller got traditional text back.
        EXPECT_EQ(StubReceived(), c.converts ? simplified : traditional) << c.language;
        // With conversion the reply differs from the text sent: simplified goes out, is echoed,
        // and comes back as traditional.
        EXPECT_EQ(intf.Send("QNPAYMNT", simplified, 1), c.converts ? traditional : simplified) << c.language;
    }
}

TEST_F(SafeComIntfTest, ChannelFailuresBecomeOneItemPerLine) {
    SafeComIntf intf(stub_);
    // The expected text has the code first and the detail after the bar: "503" from the failed
    // send, "thread id" for the id 0.
    EXPECT_EQ(ThrownBy([&] { intf.Send("FAIL", "<stream/>", 1); }), "ex:ET16105|503");
    EXPECT_EQ(ThrownBy([&] { intf.InitThread(0); }), "ex:ET16112|thread id");
}

TEST_F(SafeComIntfTest, SendStreamWritesGbkAndReadsTheReply) {
    SafeComIntf intf(stub_);
    ebank::EBStream request;
    request.SetField("action", "QNQRYBAL");
    request.SetField("acctNo", "6222");
    // SendStream sets the encoding on the caller's own request, which is why the check below looks
    // at the request and not at a copy.
    const ebank::EBStream reply = intf.SendStream("QNQRYBAL", request);
    EXPECT_EQ(request.GetEncoding(), "GBK");
    EXPECT_NE(StubReceived().find("encoding=\"GBK\""), std::string::npos);
    // The stub echoes the request, so the field sent is found again in the reply.
    EXPECT_EQ(reply.GetValue("acctNo"), "6222");

    ebank::EBStream failing;
    EXPECT_EQ(ThrownBy([&] { intf.SendStream("FAIL", failing); }), "ex:ET16105|503");
    // The encoding is set before the send, so the request keeps it even when the channel fails.
    EXPECT_EQ(failing.GetEncoding(), "GBK");
    ebank::EBStream garbage;
    EXPECT_EQ(ThrownBy([&] { intf.SendStream("GARBAGE", garbage); }), "ex:ET10016");
}

// The bank has acted on the request: a reply with an element that has no
// place in a message keeps its status, and the core's log tells what was lost.
TEST_F(SafeComIntfTest, SendStreamKeepsAReplyThatLosesAPartAndLogsTheLoss) {
    componenttest::TempFolder folder;
    gLogFolder = folder.Path().string() + "/";
    gA2LogEnabled = true;
    SafeComIntf intf(stub_);
    ebank::EBStream request;
    ebank::EBStream reply;
    EXPECT_EQ(ThrownBy([&] { reply = intf.SendStream("STRAY", request); }), "");
    gA2LogEnabled = false;
    gLogFolder.clear();
    EXPECT_EQ(reply.GetValue("status"), "AAAAAAA");
    EXPECT_EQ(reply.GetList("L").GetRowCount(), 1u);
    std::string logged;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        std::ifstream in(entry.path(), std::ios::binary);
        logged.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(logged.find("STRAY: <stream> > <list> > <Z>"), std::string::npos) << logged;
}

TEST_F(SafeComIntfTest, InitComHandsTheRowOverAndInitThreadTakesTheBankTime) {
    SafeComIntf intf(stub_);
    ebank::Row row;
    row.SetField(ebank::Field("HOST0", "127.0.0.1:443"));
    intf.InitCom(row);
    // Each field of the row travels as an element named after it, so the check can look for the
    // literal text.
    EXPECT_NE(StubReceived().find("<HOST0>127.0.0.1:443</HOST0>"), std::string::npos);
    intf.InitThread(platform::CurrentThreadId());
    // The time is the stub's fixed answer; it becomes readable through ServerTime after
    // InitThread.
    EXPECT_EQ(intf.ServerTime().GetTime(), 1700000000);
    intf.UnInitThread();
}

// serverTime (and the crypto mode) are written by every thread that opens a
// context; a sanitizer build reports any unguarded access.
TEST_F(SafeComIntfTest, ContextsOpenedOnManyThreadsAtOnce) {
    // One wrapper is shared by all eight threads, 200 rounds each. Every round expects the same
    // values, so a race would hardly show in the comparisons; those mainly make sure that reads
    // and writes overlap.
    SafeComIntf intf(stub_);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                intf.InitThread(platform::CurrentThreadId());
                EXPECT_EQ(intf.ServerTime().GetTime(), 1700000000);
#ifdef QN_MAIN_PROGRAM
                EXPECT_EQ(intf.GetCryptoMode(), 1);
#endif
                intf.UnInitThread();
            }
        });
    }
    // The threads use the wrapper by reference, so they must end before it goes out of scope.
    for (auto& thread : threads) thread.join();
}

#ifdef QN_MAIN_PROGRAM
TEST_F(SafeComIntfTest, MainProgramHandsOverCertificateAndProvider) {
    SafeComIntf intf(stub_);
    // The mode is already available before any InitThread.
    EXPECT_EQ(intf.GetCryptoMode(), 1);
    // The length is given explicitly because the text holds zero bytes; without it the string
    // would stop at the first one, right after the bar.
    const std::string index("-----BEGIN CERTIFICATE-----\n|\x00\x01\x00key", 34);
    intf.SetCertIndex(index, static_cast<std::uint32_t>(index.size()));
    auto length = reinterpret_cast<StubLengthProc>(platform::ProcByName(stub_, "StubCertIndexLength"));
    EXPECT_EQ(length(), index.size());  // the zeros travel too
    intf.SetCertIndex(index, 1000);     // never past the text
    EXPECT_EQ(length(), index.size());
    intf.SetCsp(5);
    EXPECT_EQ(reinterpret_cast<StubCspProc>(platform::ProcByName(stub_, "StubCsp"))(), 5);
}
#endif

}  // namespace
