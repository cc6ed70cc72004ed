// The operator's road against banksim through the real core library in a
// staged tree: the cloud certificate downloaded with a demo code, the sign-on
// with it (signed requests included), and the password change.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "banksim/testing/banksim_process.h"
#include "components/zrx/zrx_edit.h"
#include "ebank/ebstream.h"
#include "ebank/ini.h"
#include "ebank/main/file_io.h"
#include "intf/Cryptintf.h"
#include "intf/Errorintf.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "intf/Translateintf.h"
#include "kavrobank/sm_algorithms.h"
#include "server/Cermoduleintf.h"
#include "server/Cloudcertpair.h"
#include "server/Qncom.h"
#include "server/Qnencrypted_file.h"
#include "server/Qnserver_globals.h"
#include "server/Qnsettings.h"
#include "server/Usbkeyhelper.h"
#include "server/controls/legacy_machine_information.h"
#include "server/controls/passguard.h"
#include "server/forms/Qncertmanage.h"
#include "server/forms/Qnchangepwd.h"
#include "server/forms/Qnpassguardsupport.h"
#include "server/forms/Qnuserlogin.h"
#include "tests/e2e/core_client.h"
#include "tests/e2e/staged_tree.h"
#include "tests/server/forms_test_support.h"
#include "tests/server/signon_test_support.h"


namespace {

using formstest::ModalResponder;
using signontest::Type;

// Each test drives real windows and the real core library against a bank process, then checks what
// the operator saw, what the bank counted and what was left on disk. The fixture wires the
// program's global pointers to objects it owns, and the tests follow one path: download a
// certificate into the pair file, open the sign-on window, type the password and press the button.
// The download must come before the window opens, because the window's start-up builds the
// certificate list from the stored files. Passwords gathered on the way are searched for in the
// logs at tear-down.
constexpr char kDownloaded[] = "证书下载成功";

// Processes Qt events until the condition holds or 20 seconds pass. The windows do their start-up
// work from timers, which fire only while events are processed, so a plain sleep would not do. A
// timeout returns false, so callers must check the result.
bool WaitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 20000); }

// The main program after its start-up, over a staged tree and a bank of the
// test's own: the core loaded by path, the component wrappers over the
// libraries it loaded, the crypto library and the settings.
class OperatorRoad : public ::testing::Test {
protected:
    // The order matters: the bank's address goes into the staged settings, and these are complete
    // before the core library is loaded. A failed assertion leaves this method early and skips the
    // test body, yet TearDown still runs and must cope with members that are still null.
    void SetUp() override {
        formstest::App();
        bank_ = std::make_unique<banksim::harness::BanksimProcess>();
        ASSERT_TRUE(bank_->Start()) << bank_->LastError();
        tree_ = std::make_unique<e2e::StagedTree>();
        tree_->SetSysConfig("APPLICATION.COMM", "HOST0", bank_->Host0());
        gLogFolder = tree_->Root() + "log/";
        gLogFileName = MainLogFileName(LocalLogTime());
        ASSERT_TRUE(com_.LoadCoreLibrary(tree_->CoreLibrary()));
        gQnCom = &com_;
        side_ = std::make_unique<e2e::MainProgramSide>(tree_->Bin());
        // Looks the store library up among the modules already in the process, so it has to follow
        // the loading of the core. The translation and error wrappers are both initialised from
        // this one module.
        platform::ModuleHandle store = platform::FindLoadedModule(tree_->Bin() + "libPubInfo.so");
        translate_ = std::make_unique<TranslateIntf>(gPubInfoIntf->GetHandle("HANDLE_TRANSLATE"));
        translate_->Init(store);
        gTranslateIntf = translate_.get();
        errors_ = std::make_unique<ErrorIntf>(gPubInfoIntf->GetHandle("HANDLE_ERROR"));
        errors_->Init(store);
        gErrorIntf = errors_.get();
        crypt_ = std::make_unique<CryptIntf>(gPubInfoIntf->GetHandle("HANDLE_CRYPT"));
        gCryptIntf = crypt_.get();
        crypto_ = std::make_unique<CerModuleIntf>(platform::LoadModule(tree_->Bin() + "libkavrobank.so"));
        crypto_->Initialize();
        gCerModuleIntf = crypto_.get();
        LoadConfig(com_);
        // What the main window's start-up puts into the store for the windows.
        gPubInfoIntf->SetIni("PATTERN_DATA", ebank::Ini(tree_->Decrypted("SysProp/PATTERN.XML")));
        gPubInfoIntf->SetField("ENVIRONMENT", ebank::Field("ENV.SKIN", tree_->Root() + "skin/"));
        usbKeyHelper_ = std::make_unique<TUsbKeyHelper>(tree_->Bin());
    }

    // Takes things down roughly in reverse: the sign-out needs the core, and the wrappers go
    // before the core library is released. The globals are set to null because they point into
    // this fixture, which is gone when the next test starts.
    void TearDown() override {
        com_.Logout();
        usbKeyHelper_.reset();
        gCerModuleIntf = nullptr;
        gCryptIntf = nullptr;
        gErrorIntf = nullptr;
        gTranslateIntf = nullptr;
        errors_.reset();
        translate_.reset();
        crypt_.reset();
        side_.reset();
        com_.ReleaseCoreLibrary();
        gQnCom = nullptr;
        signontest::ForgetSignOnState();
        // When SetUp stopped early there may be no tree or bank to read logs from.
        if (!tree_ || !bank_ || IsSkipped()) return;
        const std::string logs = tree_->LogText() + bank_->ReadLog();
        // Shows that the log has real content. With an empty log the search for secrets below
        // would pass without proving anything.
        EXPECT_NE(tree_->LogText().find("开始调用InitCom"), std::string::npos) << "the program's own log was written";
        // The list holds typed passwords and, after a sign-on, the stored sealed one. An entry
        // must not be empty: find returns 0 for an empty string, which would count as a leak.
        for (const std::string& secret : secrets_) {
            EXPECT_EQ(logs.find(secret), std::string::npos) << "a log holds the secret " << secret;
        }
        gLogFolder.clear();
    }

    std::string SysPropFile(const char* name) const { return tree_->Root() + "SysProp/" + name; }

    // SM3 yields 32 bytes while SM4 takes a 16-byte key, hence the fold. The tests use it to open
    // and seal the private key in the pair file themselves.
    static std::string KeyOf(const std::string& machineInfo) {
        return kavro::FoldKeyHalves(kavro::Sm3Digest(machineInfo));
    }
    // This machine's information as the password control joins it.
    static std::string CurrentMachineInfo() {
        TPassGuard control;
        return GetMachineInfo(control);
    }
    // The pair the download stored.
    CloudCertificatePair StoredPair() const {
        // A parse failure is recorded but does not stop the caller, since a fatal assertion cannot
        // be used in a function that returns a value. The pair returned may then be empty.
        CloudCertificatePair pair;
        EXPECT_TRUE(ParseCloudCertificatePair(e2e::ReadFile(SysPropFile("cloudCert.pair")), pair));
        return pair;
    }
    // The downloaded private key's PEM, then the pair's key sealed with the
    // information given, as an earlier version would have left it (0644).
    std::string ResealStoredKey(const std::string& machineInfo) const {
        const std::string path = SysPropFile("cloudCert.pair");
        CloudCertificatePair pair = StoredPair();
        std::string pem;
        // The key has to be opened with the current information before it can be sealed with the
        // other, so this works only on a pair still sealed as the download left it.
        EXPECT_TRUE(kavro::Sm4DecryptEcb(pair.privateKey, KeyOf(CurrentMachineInfo()), pem));
        EXPECT_TRUE(kavro::Sm4EncryptEcb(pem, KeyOf(machineInfo), pair.privateKey));
        std::filesystem::remove(path);
        EXPECT_TRUE(ebank::WriteStringToFile(path, EncodeCloudCertificatePair(pair), "wb"));
        // Sets the mode outright instead of leaving it to the umask, so that a later 0600 can only
        // come from the program.
        std::filesystem::permissions(path, std::filesystem::perms(0644));
        return pem;
    }

    // The certificate window's download with the code; what it showed.
    std::vector<std::string> Download(const char* orgNo, const char* downCode) {
        // The responder must exist before the click, because the message box opens inside click()
        // and needs someone to answer it. The texts are complete once click() returns.
        ModalResponder responder;
        TCertManageForm window(nullptr, tree_->Bin());
        window.show();
        EXPECT_TRUE(WaitFor([&] { return !window.m_tmrInit->isActive(); }));
        window.m_edOrgNo->setText(QString::fromLatin1(orgNo));
        window.m_edDownCode->setText(QString::fromLatin1(downCode));
        window.m_btnDownLoad->click();
        return responder.Texts();
    }

    // The sign-on window once its start-up work ran.
    std::unique_ptr<TfrmUserLogin> OpenSignOn() {
        // The start-up work hangs on a timer, so the lists and the user name can be relied on only
        // after the wait.
        auto window = std::make_unique<TfrmUserLogin>(nullptr, usbKeyHelper_.get());
        window->show();
        EXPECT_TRUE(WaitFor([&] { return !window->m_tmrInit->isActive(); }));
        return window;
    }

    // Clears the control first so that a repeated attempt does not add to the earlier text. The
    // sign-on runs inside click(), and callers read the outcome from the window's result.
    static void SignOn(TfrmUserLogin& window, const char* password) {
        window.m_passGuard->ClearSeCtrl();
        Type(window.m_passGuard, QString::fromLatin1(password));
        window.m_btnLogin->click();
    }

    // Members are destroyed in reverse order, so the bank and the tree, declared first, outlive
    // the objects that work with them.
    std::unique_ptr<banksim::harness::BanksimProcess> bank_;
    std::unique_ptr<e2e::StagedTree> tree_;
    TQnCom com_;
    std::unique_ptr<e2e::MainProgramSide> side_;
    std::unique_ptr<TranslateIntf> translate_;
    std::unique_ptr<ErrorIntf> errors_;
    std::unique_ptr<CryptIntf> crypt_;
    std::unique_ptr<CerModuleIntf> crypto_;
    std::unique_ptr<TUsbKeyHelper> usbKeyHelper_;
    std::vector<std::string> secrets_;
};

TEST_F(OperatorRoad, DownloadsTheCloudCertificateAndSignsOnWithItsSignature) {
    // Set before the first step, so the log check at tear-down covers the password even if an
    // assertion ends the test early.
    secrets_ = {"Demo5678"};
    EXPECT_EQ(Download("91110000MA00DEMO02", "20240003"), std::vector<std::string>{kDownloaded});
    CloudCertificatePair stored;
    ASSERT_TRUE(ParseCloudCertificatePair(e2e::ReadFile(SysPropFile("cloudCert.pair")), stored));
    // Kept as a copy because the pair is parsed into the same variable again after the refused
    // download.
    const std::string certificate = stored.certificate;
    ASSERT_FALSE(certificate.empty());
    ASSERT_FALSE(stored.privateKey.empty());
    EXPECT_EQ(Download("91110000MA00DEMO02", "20240003"), std::vector<std::string>{"下载证书失败"})
        << "a download code issues one certificate";
    ASSERT_TRUE(ParseCloudCertificatePair(e2e::ReadFile(SysPropFile("cloudCert.pair")), stored));
    EXPECT_EQ(stored.certificate, certificate) << "a refused download keeps the pair";

    ModalResponder responder;
    auto window = OpenSignOn();
    ASSERT_EQ(window->CertList().GetRowCount(), 1u) << ::testing::PrintToString(responder.Texts());
    EXPECT_EQ(window->CertList().GetRowRefConst(0).GetField("DN").GetValue(), "C=CN,O=QnBank Demo,CN=demo02");
    EXPECT_EQ(window->m_edUserName->text().toStdString(), "demo02");
    EXPECT_EQ(window->CustNo(), "C100002");

    // demo02's requests must carry the signature of the downloaded key.
    SignOn(*window, "Demo5678");
    ASSERT_EQ(window->result(), QDialog::Accepted) << ::testing::PrintToString(responder.Texts());
    EXPECT_TRUE(com_.IsLoggedIn());
    // The sealed password exists only after the sign-on. It counts as a secret too and must not
    // reach a log.
    secrets_.push_back(side_->StoredValue("ENCRYPTPASSWD"));
    EXPECT_EQ(ebank::EBStream(ReadEncryptedFile(SysDataFolder() + kSettingsFileName)).GetValue("LastUserName"),
              "demo02");
    // An ordinary query after the sign-on shows that the channel stays usable, not just that the
    // window closed.
    const ebank::EBStream reply(com_.Transact("<stream><action>QNQRYBAL</action><acctNo>6222020000000001</acctNo></stream>"));
    EXPECT_EQ(reply.GetValue("status"), "AAAAAAA");
}

TEST_F(OperatorRoad, SignsOnAndChangesThePassword) {
    secrets_ = {"Demo1234", "NewPass99"};
    ASSERT_EQ(Download("91110000MA00DEMO01", "20240001"), std::vector<std::string>{kDownloaded});

    ModalResponder responder;
    auto window = OpenSignOn();
    SignOn(*window, "Demo1234");
    ASSERT_EQ(window->result(), QDialog::Accepted) << ::testing::PrintToString(responder.Texts());
    secrets_.push_back(side_->StoredValue("ENCRYPTPASSWD"));
    // The information used for the sign-on is kept apart from the current one; here both must
    // agree.
    EXPECT_EQ(gLoginMachineInfo, gMachineInfo);

    // The three controls seal with one exchange; the bank opens all of them.
    TfrmChangePassword change;
    change.show();
    const std::pair<TPassGuard*, const char*> entries[] = {
        {change.m_oldPassGuard, "Demo1234"}, {change.m_newPassGuard, "NewPass99"}, {change.m_againPassGuard, "NewPass99"}};
    for (const auto& [control, text] : entries) Type(control, QString::fromLatin1(text));
    change.m_btnOK->click();
    EXPECT_EQ(change.result(), QDialog::Accepted) << ::testing::PrintToString(responder.Texts());
    EXPECT_EQ(responder.Texts().back(), "登录密码修改成功，请重新登录银企直联！");
    // The bank's own count shows that three filled controls led to a single request.
    EXPECT_EQ(bank_->Count("QNCHGPWD"), 1);
    EXPECT_EQ(bank_->Stats()["last.status"], "AAAAAAA");
}

TEST_F(OperatorRoad, AWrongPasswordLeavesTheWindowOpen) {
    secrets_ = {"Wrong123"};
    ASSERT_EQ(Download("91110000MA00DEMO01", "20240001"), std::vector<std::string>{kDownloaded});
    ModalResponder responder;
    auto window = OpenSignOn();
    SignOn(*window, "Wrong123");
    ASSERT_FALSE(responder.Seen().empty());
    // The last dialog must be the error window, with the bank's code in its detail. The sign-on
    // window stays visible so the operator can try again.
    EXPECT_EQ(responder.Seen().back().type, "TFrmErrorMsg");
    EXPECT_NE(responder.Seen().back().detail.toStdString().find("ED00067"), std::string::npos);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(com_.IsLoggedIn());
}

// A key stored while the machine information came from the network signs on
// and is sealed anew with the current information; the file keeps no trace of
// the earlier form.
TEST_F(OperatorRoad, KeyOfTheEarlierMachineInformationIsMovedAndSignsOn) {
    secrets_ = {"Demo1234"};
    ASSERT_EQ(Download("91110000MA00DEMO01", "20240001"), std::vector<std::string>{kDownloaded});
    const std::string earlier = controls::ReadLegacyMachineInformation(controls::SystemLegacyMachineSource());
    // If both forms were equal, resealing would change nothing and the test would prove nothing.
    ASSERT_NE(earlier, CurrentMachineInfo());
    const std::string pem = ResealStoredKey(earlier);

    ModalResponder responder;
    auto window = OpenSignOn();
    SignOn(*window, "Demo1234");
    ASSERT_EQ(window->result(), QDialog::Accepted) << ::testing::PrintToString(responder.Texts());
    secrets_.push_back(side_->StoredValue("ENCRYPTPASSWD"));

    const std::string path = SysPropFile("cloudCert.pair");
    const std::string stored = StoredPair().privateKey;
    std::string opened;
    // The opened text is compared with the PEM, as a successful return alone would not show that
    // the right key was used. The next line demands the opposite for the earlier information.
    EXPECT_TRUE(kavro::Sm4DecryptEcb(stored, KeyOf(CurrentMachineInfo()), opened) && opened == pem);
    EXPECT_FALSE(kavro::Sm4DecryptEcb(stored, KeyOf(earlier), opened) && opened == pem);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask drops the file type and keeps the permission bits: 0100600 & 07777 gives 0600. The
    // file was left at 0644, so the move must also have narrowed it.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// A key that neither form opens is refused as before, and left as it is.
TEST_F(OperatorRoad, KeyOfAnotherMachineIsRefused) {
    secrets_ = {"Demo1234"};
    ASSERT_EQ(Download("91110000MA00DEMO01", "20240001"), std::vector<std::string>{kDownloaded});
    // Invented information that matches neither the current nor the earlier form of this machine.
    ResealStoredKey("00-11-22-33-44-55|10.0.0.1|another machine|HOST");
    const std::string stored = StoredPair().privateKey;

    ModalResponder responder;
    auto window = OpenSignOn();
    SignOn(*window, "Demo1234");
    EXPECT_NE(window->result(), QDialog::Accepted);
    EXPECT_FALSE(com_.IsLoggedIn());
    const std::vector<std::string> texts = responder.Texts();
    // rfind with position 0 matches only at the start, so the code must open the message.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const std::string& text) { return text.rfind("ET16115", 0) == 0; }))
        << ::testing::PrintToString(texts);
    // A failed attempt must not rewrite the key, or the machine it was sealed for could no longer
    // open it.
    EXPECT_EQ(StoredPair().privateKey, stored);
}

}  // namespace
