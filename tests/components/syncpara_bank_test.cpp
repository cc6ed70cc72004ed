// libSyncPara the way the login runs it, through SyncParaIntf and the
// caller's channel context, against banksim's parameter files.

#include "core/Syncparaintf.h"
#include "ebank/exception.h"
#include "intf/Cryptintf.h"
#include "intf/Pubinfointf.h"
#include "tests/components/bank_channel_fixture.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// LeakSanitizer of this toolchain crashes reading the dynamic TLS of the many
// modules this test loads. Without TLS as roots it can only report more, never
// hide a leak.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
#endif

namespace {

using namespace safecom_test;
using componenttest::ThrownBy;
namespace fs = std::filesystem;

const char* const kFiles[] = {"LANGUAGEDATA.XML", "ERRORDATA.XML", "TRANSCFG.XML", "TRANSFRQ.XML"};

// banksim on a copy of the demo data, the store with the component handles
// and the environment, the channel logged in.
class SyncParaTest : public BankChannel {
protected:
    void SetUp() override {
        fs::copy(banksim::harness::DefaultDataFolder(), bankData_.Path(), fs::copy_options::recursive);
        StartBank({bankData_.Path().string(), "", {}});
        StartChannel();

        pubInfo_ = componenttest::LoadStaged(PUBINFO_MODULE);
        crypt_ = componenttest::LoadStaged(CRYPT_MODULE);
        ASSERT_TRUE(pubInfo_ && crypt_);
        store_.Init(pubInfo_);
        store_.SetHandle("HANDLE_PUBINFO", pubInfo_);
        store_.SetHandle("HANDLE_CRYPT", crypt_);
        store_.SetHandle("HANDLE_SAFECOM", SafeComModule::Get().handle);
        fs::create_directories(SysData());
        fs::create_directories(SysProp());
        fs::copy_file(banksim::harness::ClientSysDataFolder() + "/qn.key", SysData() / "qn.key");
        ebank::Row environment;
        environment.SetField(ebank::Field("ENV.SYSDATA", SysData().string() + "/"));
        environment.SetField(ebank::Field("ENV.SYSPROP", SysPropText()));
        store_.SetRow("ENVIRONMENT", environment);
    }

    fs::path SysData() const { return root_.Path() / "SysData"; }
    fs::path SysProp() const { return root_.Path() / "SysProp"; }
    std::string SysPropText() const { return SysProp().string() + "/"; }
    std::string Password() const { return ReadWholeFile((SysData() / "qn.key").string()); }

    // The file list of a fresh login.
    ebank::List LoginFiles() {
        const Outcome login = Login("demo01", "C100001", "Demo1234");
        EXPECT_TRUE(login.ok) << login.Code();
        return ReplyOf(login).GetList("QNLGSYSFILES");
    }

    // Init, Sync and UnInit as the login sequence calls them; what was thrown.
    std::string Synchronise(const ebank::List& files, const ebank::List& forced = ebank::List()) {
        SyncParaIntf sync(componenttest::LoadStaged(SYNCPARA_MODULE));
        const std::string thrown = ThrownBy([&] {
            sync.Init(store_.GetHandle("HANDLE_PUBINFO"), SysPropText(), SysPropText());
            EXPECT_TRUE(sync.Sync(files, forced));
        });
        sync.UnInit();
        return thrown;
    }

    // The plain text of a synchronised file; "" when it does not decrypt.
    std::string Plain(const std::string& name) {
        CryptIntf crypt(crypt_);
        std::string text;
        return crypt.DecryptFile(text, (SysProp() / name).string(), Password(), 4, 1) ? text : "";
    }
    std::string BankFile(const std::string& name) const {
        return ReadWholeFile((bankData_.Path() / "params" / name).string());
    }

    componenttest::TempFolder bankData_;
    platform::ModuleHandle pubInfo_ = nullptr;
    platform::ModuleHandle crypt_ = nullptr;
    PubInfoIntf store_;
};

TEST_F(SyncParaTest, FetchesWhatDiffersAndOnlyThat) {
    const ebank::List files = LoginFiles();
    ASSERT_EQ(files.GetRowCount(), 4u);
    EXPECT_EQ(Synchronise(files), "");
    EXPECT_EQ(bank_->Count("QNSYNFIL"), 4);
    for (const char* name : kFiles) EXPECT_EQ(Plain(name), BankFile(name)) << name;

    // Nothing changed: nothing is fetched, but what the second list names.
    EXPECT_EQ(Synchronise(LoginFiles()), "");
    EXPECT_EQ(bank_->Count("QNSYNFIL"), 4);
    ebank::List forced;
    ebank::Row row;
    row.SetField(ebank::Field("fileName", "ERRORDATA.XML"));
    forced.AddRow(row);
    EXPECT_EQ(Synchronise(LoginFiles(), forced), "");
    EXPECT_EQ(bank_->Count("QNSYNFIL"), 5);

    // The bank changes one file: only that one is fetched and replaced.
    const std::string changed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><iniplus><section name=\"QUERY\">"
                                "<row><action>QNQRYBAL</action></row></section></iniplus>";
    WriteFile(bankData_.Path() / "params" / "TRANSCFG.XML", changed);
    const std::string errorsBefore = ReadWholeFile((SysProp() / "ERRORDATA.XML").string());
    EXPECT_EQ(Synchronise(LoginFiles()), "");
    EXPECT_EQ(bank_->Count("QNSYNFIL"), 6);
    EXPECT_EQ(Plain("TRANSCFG.XML"), changed);
    EXPECT_EQ(ReadWholeFile((SysProp() / "ERRORDATA.XML").string()), errorsBefore);
    // Nothing is left beside the files.
    EXPECT_EQ(std::distance(fs::directory_iterator(SysProp()), fs::directory_iterator()), 4);
}

TEST_F(SyncParaTest, RefusesNamesOutsideTheFourBeforeFetchingAnything) {
    for (const char* name : {"SYSCONFIG.XML", "../SysData/qn.key", "/tmp/TRANSCFG.XML", "transcfg.xml"}) {
        ebank::List files = LoginFiles();
        ebank::Row row = files.GetRow(0);
        row.GetValue("fileName") = name;
        files.AddRow(row);
        EXPECT_EQ(Synchronise(files), std::string("io:ET16201 ;_ ;") + name);
    }
    EXPECT_EQ(bank_->Count("QNSYNFIL"), 0);
    EXPECT_TRUE(fs::is_empty(SysProp()));
}

TEST_F(SyncParaTest, AFailedFetchWritesNothing) {
    struct Case {
        const char* what;
        std::function<bool(const std::string& lastFile)> fault;
        bool lastFile;      // the failure names the last listed file, else the first
        std::string first;  // the first line of the error text ("@" for the file's name)
        std::string last;   // and its last
    };
    const std::vector<Case> cases = {
        {"bank refuses", [&](const std::string&) { return bank_->SetStatus("QNSYNFIL", "ED00091"); }, false,
         "ET16207 ;_ ;@ ;_ ;ED00091", "ET16207 ;_ ;@ ;_ ;ED00091"},
        {"session expired", [&](const std::string&) { return bank_->ExpireSessions(); }, false, "FRNF009",
         "ET16211 ;_ ;@"},
        {"no reply", [&](const std::string&) { return bank_->SetDrop("QNSYNFIL", true); }, false,
         safecom::code::kConnectionClosed, "ET16211 ;_ ;@"},
        // The files before it were fetched already, and are not written either.
        {"last file vanished",
         [&](const std::string& lastFile) { return fs::remove(bankData_.Path() / "params" / lastFile); }, true,
         "ET16207 ;_ ;@ ;_ ;ED00091", "ET16207 ;_ ;@ ;_ ;ED00091"},
    };
    const auto named = [](std::string text, const std::string& name) {
        const std::size_t at = text.find('@');
        return at == std::string::npos ? text : text.replace(at, 1, name);
    };
    for (const Case& c : cases) {
        const ebank::List files = LoginFiles();
        const auto fileName = [&](std::size_t i) { return files.GetRowRefConst(i).GetField("fileName").GetValue(); };
        const std::string lastFile = fileName(files.GetRowCount() - 1);
        const std::string namedFile = c.lastFile ? lastFile : fileName(0);
        ASSERT_TRUE(c.fault(lastFile)) << c.what;
        const std::string thrown = Synchronise(files);
        ASSERT_EQ(thrown.rfind("io:", 0), 0u) << c.what << ": " << thrown;
        const ebank::StringVector lines(thrown.substr(3), "\r\n", true);
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(lines.front(), named(c.first, namedFile)) << c.what;
        EXPECT_EQ(lines.back(), named(c.last, namedFile)) << c.what;
        EXPECT_TRUE(fs::is_empty(SysProp())) << c.what;
        ASSERT_TRUE(bank_->Reset());
    }
}

TEST_F(SyncParaTest, BindingAndStartFailures) {
    EXPECT_EQ(ThrownBy([] { SyncParaIntf(nullptr).Init(nullptr, "/tmp/", "/tmp/"); }), "io:CF18020");
    EXPECT_EQ(ThrownBy([&] {
                  SyncParaIntf(componenttest::LoadStaged(SYNCPARA_NO2_MODULE)).Init(pubInfo_, SysPropText(), SysPropText());
              }),
              "io:CF18021");
    SyncParaIntf sync(componenttest::LoadStaged(SYNCPARA_MODULE));
    sync.UnInit();  // before any Init: harmless
    EXPECT_EQ(ThrownBy([&] { sync.Init(nullptr, SysPropText(), SysPropText()); }), "io:ET16212 ;_ ;store handle");
    EXPECT_EQ(ThrownBy([&] { sync.Init(pubInfo_, "/no/such/folder/", SysPropText()); }),
              "io:ET16213 ;_ ;/no/such/folder/");
    EXPECT_EQ(ThrownBy([&] { sync.Sync(ebank::List(), ebank::List()); }), "io:ET16200");

    fs::remove(SysData() / "qn.key");
    EXPECT_EQ(ThrownBy([&] { sync.Init(pubInfo_, SysPropText(), SysPropText()); }),
              "io:ET16205 ;_ ;" + (SysData() / "qn.key").string());
    store_.SetHandle("HANDLE_CRYPT", nullptr);
    EXPECT_EQ(ThrownBy([&] { sync.Init(pubInfo_, SysPropText(), SysPropText()); }), "io:ET16204 ;_ ;HANDLE_CRYPT");
}

}  // namespace
