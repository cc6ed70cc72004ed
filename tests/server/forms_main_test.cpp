// The main window: start-up in order and its failures, the menus before and
// after a sign-on, the sign-on paths, timers, tray, USB key, help links and
// the shutdown in order. The core, the listener and the other windows are
// fakes; the store and the components are the real ones.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ebank/exception.h"
#include "intf/Cryptintf.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "platform/com_counter.h"
#include "platform/module_loader.h"
#include "server/controls/detecter.h"
#include "server/forms/Qnformtexts.h"
#include "server/forms/Qnmainform.h"
#include "server/forms/Qntray.h"
#include "tests/server/forms_test_support.h"

namespace {

using formstest::ModalResponder;
using Answer = formstest::ModalResponder::Answer;
using Trace = std::vector<std::string>;

// SetUp writes this with a line end into SysData/qn.key and also encrypts PATTERN.XML with it. The
// two must stay the same, or a normal start-up cannot read the skin settings.
constexpr char kPassword[] = "k3Y-for-the-tests-20";

// Records every call; a step named in `failures` throws that code.
class FakeServices : public TQnMainServices {
public:
    // Keeps a reference to the trace, shared with FakeWindows, so calls to both fakes land in one
    // list in the order they happened. The trace must outlive this object.
    FakeServices(Trace& trace, std::string programFolder) : trace_(trace), folder_(std::move(programFolder)) {}

    void CreateSharedObjects() override { Step("CreateSharedObjects"); }
    void DeleteSharedObjects() override { Step("DeleteSharedObjects"); }
    void LoadCoreLibrary() override { Step("LoadCoreLibrary"); }
    // Hands out the real store module, so the window's own store wrapper works on the same data
    // that the tests read through Store().
    platform::ModuleHandle FindStoreModule() override {
        Step("FindStoreModule");
        return platform::LoadModule(PUBINFO_MODULE);
    }
    void LoadCryptoLibrary() override { Step("LoadCryptoLibrary"); }
    void ReleaseCryptoLibrary() override { Step("ReleaseCryptoLibrary"); }
    LoadedSettings LoadConfig() override {
        Step("LoadConfig");
        return settings;
    }
    // This query and ListenerActive leave no entry in the trace. The window may ask them at any
    // time without changing the expected sequences.
    int ListenerPort() const override { return settings.port; }
    bool ListenerActive() const override { return active; }
    // The step comes before the flag is set. When a failure is planted here the exception leaves
    // `active` false, just as a listener that did not start would be; the cases with ED10503
    // depend on it.
    void ActivateListener() override {
        Step("ActivateListener");
        active = true;
    }
    void DeactivateListener() override {
        Step("DeactivateListener");
        active = false;
    }
    // The port is part of the step name, so a trace shows which port was tested, as in "PortIsFree
    // 9876". A failure planted for this step needs the same full text as its key.
    bool PortIsFree(int port) override {
        Step("PortIsFree " + std::to_string(port));
        return portFree;
    }
    bool Logout() override {
        Step("Logout");
        return true;
    }
    void ReleaseCom() override { Step("ReleaseCom"); }
    void ReleaseCoreLibrary() override { Step("ReleaseCoreLibrary"); }
    bool QueryLoginStatus() override {
        Step("QueryLoginStatus");
        return true;
    }
    void ShutdownUsbKey() override { Step("ShutdownUsbKey"); }
    // The window runs without a key helper in these tests. The key's removal is played through the
    // watched files instead.
    TUsbKeyHelper* UsbKeyHelper() override { return nullptr; }
    std::string ProgramFolder() const override { return folder_; }

    LoadedSettings settings{};
    bool portFree = true;
    bool active = false;
    // Maps a step name, spelled exactly as in the trace, to the code to throw. An entry stays in
    // force for later calls until it is erased or SetUp clears the map.
    std::map<std::string, std::string> failures;

private:
    // Records first and throws second, so a failing step is still the last entry of the trace. The
    // start-up failure cases compare trace_.back() with the step that failed.
    void Step(const std::string& name) {
        trace_.push_back(name);
        const auto failure = failures.find(name);
        if (failure != failures.end()) throw ebank::TException(failure->second);
    }

    Trace& trace_;
    std::string folder_;
};

// The other windows, scripted: their results and what they do meanwhile.
class FakeWindows : public TQnMainWindows {
public:
    explicit FakeWindows(Trace& trace) : trace_(trace) {}

    // The hook runs after the entry is recorded and before the result is returned. A test uses it
    // to change the store as a real sign-on would, in time for the window to see it when the call
    // comes back.
    LoginOutcome UserLogin(QWidget*) override {
        trace_.push_back("UserLogin");
        if (duringLogin) duringLogin();
        return login;
    }
    bool ChangePassword(QWidget*) override {
        trace_.push_back("ChangePassword");
        if (duringPasswordChange) duringPasswordChange();
        return passwordChanged;
    }
    void CertManage(QWidget*) override { trace_.push_back("CertManage"); }
    bool SystemInfo(QWidget*) override {
        trace_.push_back("SystemInfo");
        if (duringSettings) duringSettings();
        return settingsSaved;
    }
    void NetInfo(QWidget*) override { trace_.push_back("NetInfo"); }
    void About(QWidget*) override { trace_.push_back("About"); }

    // By default a sign-on succeeds and no certificate update is due; SignedOn() depends on that.
    LoginOutcome login{true, false};
    std::function<void()> duringLogin;
    bool passwordChanged = false;
    std::function<void()> duringPasswordChange;
    bool settingsSaved = false;
    std::function<void()> duringSettings;

private:
    Trace& trace_;
};

// Needs Q_OBJECT and a real slot because QDesktopServices::setUrlHandler calls its receiver by
// method name. As the class lives in a .cpp file, the generated .moc is included at the end.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    std::vector<std::string> opened;

public slots:
    // The address is encoded and then percent-decoded, so Chinese subject and body text can be
    // compared in readable form.
    void open(const QUrl& url) { opened.push_back(QUrl::fromPercentEncoding(url.toEncoded()).toStdString()); }
};

// Builds a small installation in a temporary folder, fills the real store and components, and
// drives a real main window against the two fakes. Timer and menu handlers are mostly called
// directly, so the tests need not wait for real time to pass.
class MainWindowTest : public formstest::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(root_.isValid());
        // The log folder is left out on purpose of this list: the start-up has to create it, and
        // the first test checks that it did.
        for (const char* folder : {"Bin", "SysData", "SysProp", "skin"}) ASSERT_TRUE(QDir(root_.path()).mkpath(folder));
        // The skin and the pictures the installation ships; a restarted fixture copies them again.
        for (const char* file : {"skin/default.qss", "pictures/main.svg", "pictures/appicon.svg"}) {
            const QString name = QFileInfo(QString::fromLatin1(file)).fileName();
            // QFile::copy refuses to overwrite an existing file, and Restart() runs SetUp again on
            // the same folder. Without the removal the second case of a table would fail here.
            QFile::remove(root_.filePath("skin/" + name));
            ASSERT_TRUE(QFile::copy(QStringLiteral(QN_DATA_DIR "/") + QString::fromLatin1(file), root_.filePath("skin/" + name)));
        }
        // Written anew at each set-up, which also repairs the installation after a case that
        // deleted the key file.
        Write("SysData/qn.key", std::string(kPassword) + "\n");

        for (const auto& [name, path] : {std::pair{"HANDLE_TRANSLATE", TRANSLATE_MODULE},
                                         std::pair{"HANDLE_ERROR", ERROR_MODULE}, std::pair{"HANDLE_CRYPT", CRYPT_MODULE},
                                         std::pair{"HANDLE_SAFECOM", SAFECOM_MODULE}}) {
            // The handles go into the store under fixed names. This must happen before the next
            // statement, which takes HANDLE_CRYPT back out, and before a window starts and builds
            // its wrappers.
            Store().SetHandle(name, platform::LoadModule(path));
        }
        crypt_ = std::make_unique<CryptIntf>(Store().GetHandle("HANDLE_CRYPT"));
        ebank::Ini pattern;
        pattern.SetValue("PATTERN.STYLES", "SK00_FileName", "default.qss");
        // The skin settings are encrypted by the real component, so a good start-up really
        // decrypts them. Rewriting the file here also undoes the cases that delete it or replace
        // it with plain text.
        ASSERT_TRUE(crypt_->EncryptFile(Path("SysProp/PATTERN.XML"), kPassword, pattern.ToString(), 4, 1));

        ebank::Row environment;
        // Just the two data folders are given. ENV.MAINDIR, ENV.PLUGIN and ENV.SKIN are left for
        // the start-up to fill in, which the first test verifies.
        environment.SetField(ebank::Field("ENV.SYSDATA", Path("SysData/")));
        environment.SetField(ebank::Field("ENV.SYSPROP", Path("SysProp/")));
        Store().SetRow("ENVIRONMENT", environment);
        SetConfig("Application", "Version", "1.0.0");
        SetConfig("APPLICATION.WEBSITE", "WebHomepage", "https://bank.example/");
        SetConfig("APPLICATION.WEBSITE", "WebOnlineSupport", "https://bank.example/help");
        SetConfig("APPLICATION.WEBSITE", "SupportMail", "help@bank.example");
        SetTexts({
            {"UI60005", "用户登录"}, {"UI60041", "未登录"},          {"UI60042", "已登录"},
            {"UI60051", "确定要退出吗？"}, {"UI60080", "端口%d已被占用"}, {"UI60070", "银企直联客户端"},
            {"UI12067", "问题反馈"}, {"UI12068", "请描述问题"},
        });
        // Cleared here so that an ordinary sign-on does not lead to a password change. The tests
        // of a forced change set it to "1" while the sign-on window is open.
        Store().SetValue("NEEDUPDATEPASSWD", ebank::Field("NEEDUPDATEPASSWD", "0"));
        gCspCode.clear();

        // Restart() reuses the same fixture object, so its members do not go back to their initial
        // values by themselves. A new scripted value in either fake, if a table case changes it,
        // has to be reset here as well.
        trace_.clear();
        services_.failures.clear();
        services_.portFree = true;
        services_.active = false;
        windows_.login = {true, false};
        windows_.duringLogin = nullptr;
        windows_.passwordChanged = false;
        windows_.duringSettings = nullptr;
        windows_.duringPasswordChange = nullptr;
        windows_.settingsSaved = false;
        services_.settings.port = 9876;
        services_.settings.keepAliveMinutes = 5;
        // The baseline is taken after the components are loaded. Tests compare against it: one
        // more after a good start-up, and back to this number once the window is torn down.
        comCount_ = platform::ComInitCount();
        trayAvailable_ = true;
        // The check reads the member when it is called, so a test can change trayAvailable_ after
        // SetUp. It holds `this`, which is why TearDown replaces it with an empty one.
        SetTrayAvailabilityCheck([this] { return trayAvailable_; });
    }

    // A fresh fixture for the next case of a table.
    void Restart() {
        // The temporary folder survives this, and neither step removes files such as cloudCer.cer.
        // A case that needs the certificate to be absent must therefore come before the cases that
        // write it.
        TearDown();
        SetUp();
    }

    void TearDown() override {
        // The window goes first, because its destructor may still call the services and the
        // wrappers over the store that the base class takes down below.
        window_.reset();
        SetTrayAvailabilityCheck({});
        gCspCode.clear();
        StoreTest::TearDown();
    }

    std::string Path(const std::string& relative) const { return root_.filePath(QString::fromStdString(relative)).toStdString(); }

    // Opening with WriteOnly truncates, so a second call replaces the content. The method returns
    // void because ASSERT_TRUE needs that.
    void Write(const std::string& relative, const std::string& content) const {
        QFile file(QString::fromStdString(Path(relative)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
    }

    // Creates the two files the window requires before it offers the sign-on. After the sign-on
    // the same two are watched, and losing one counts as a pulled key.
    void WriteCloudCertificate() const {
        Write("SysProp/cloudCer.cer", "MIIB");
        Write("SysProp/encryptKey.key", "key");
    }

    // The window is created on first use, so a test can plant failures or change settings
    // beforehand. The constructor already records CreateSharedObjects, before FormCreate is
    // called.
    TfrmQnMain& Window() {
        if (!window_) window_ = std::make_unique<TfrmQnMain>(services_, windows_);
        return *window_;
    }

    // A window whose start-up succeeded, shown; the trace starts empty.
    TfrmQnMain& Started() {
        // EXPECT rather than ASSERT, as ASSERT cannot be used in a function that returns a value.
        // A test whose start-up shows a box must create its ModalResponder before calling this.
        EXPECT_TRUE(Window().FormCreate());
        Window().show();
        trace_.clear();
        return Window();
    }

    // The window after a sign-on that went through.
    TfrmQnMain& SignedOn() {
        // Without these files the click would open the certificate window instead of the sign-on.
        // On return the m_timeLogin timer is running but its handler has not been called, so the
        // window is still shown; tests call m_timeLoginTimer() themselves.
        WriteCloudCertificate();
        TfrmQnMain& window = Started();
        window.m_miUserLoginClick();
        trace_.clear();
        return window;
    }

    // The order is sign-on, settings, certificates, password change. kSignedOff and kSignedOn list
    // their values in this same order.
    static std::vector<bool> MenuStates(const TfrmQnMain& window) {
        return {window.m_miUserLogin->isEnabled(), window.m_miSetConfig->isEnabled(), window.m_miCertMgr->isEnabled(),
                window.m_miChangePin->isEnabled()};
    }

    // The declaration order matters. The fakes keep references to trace_ and services_ takes its
    // folder from root_, so both must be built before them; window_ comes later than the fakes and
    // is destroyed before them.
    Trace trace_;
    QTemporaryDir root_;
    FakeServices services_{trace_, root_.filePath("Bin").toStdString() + "/"};
    FakeWindows windows_{trace_};
    std::unique_ptr<CryptIntf> crypt_;
    std::unique_ptr<TfrmQnMain> window_;
    int comCount_ = 0;
    bool trayAvailable_ = true;  // whether the desktop has a notification area
};

// Signed off, everything but the password change can be used; signed on, it is the other way
// round.
const std::vector<bool> kSignedOff{true, true, true, false};
const std::vector<bool> kSignedOn{false, false, false, true};

TEST_F(MainWindowTest, StartUpRunsInOrderAndSetsUpTheEnvironment) {
    TfrmQnMain& window = Window();
    EXPECT_EQ(trace_, (Trace{"CreateSharedObjects"}));
    EXPECT_FALSE(window.m_miCertMgr->isEnabled()) << "as the window is designed";
    ASSERT_TRUE(window.FormCreate());
    // LoadConfig comes before the port test, since the port is one of the settings, and the port
    // is tested before the listener is activated.
    EXPECT_EQ(trace_, (Trace{"CreateSharedObjects", "LoadCoreLibrary", "FindStoreModule", "LoadCryptoLibrary",
                             "LoadConfig", "PortIsFree 9876", "ActivateListener"}));
    EXPECT_EQ(platform::ComInitCount(), comCount_ + 1);

    ASSERT_NE(gPubInfoIntf, nullptr);
    // The window makes its own wrapper, yet what the start-up writes is read back through Store()
    // below. Both work on the same store module.
    EXPECT_NE(gPubInfoIntf, &Store()) << "the window's own wrappers";
    for (const void* wrapper : {static_cast<const void*>(gTranslateIntf), static_cast<const void*>(gErrorIntf),
                                static_cast<const void*>(gCryptIntf), static_cast<const void*>(gSafeComIntf)}) {
        EXPECT_NE(wrapper, nullptr);
    }
    const std::string bin = Path("Bin") + "/";
    EXPECT_EQ(Store().GetField("ENVIRONMENT", "ENV.MAINDIR").GetValue(), bin);
    // The folders are built by appending to the program folder and are not normalised: with a root
    // of /tmp/x the plugin folder reads /tmp/x/Bin/../plugin/. Comparing with a cleaned path would
    // fail.
    EXPECT_EQ(Store().GetField("ENVIRONMENT", "ENV.PLUGIN").GetValue(), bin + "../plugin/");
    EXPECT_EQ(Store().GetField("ENVIRONMENT", "ENV.SKIN").GetValue(), bin + "../skin/");
    EXPECT_EQ(Store().GetIniValue("SYSCFG_DATA", "Application", "Version"), "1.0.0");
    EXPECT_EQ(Store().GetIniValue("PATTERN_DATA", "PATTERN.STYLES", "SK00_FileName"), "default.qss");
    EXPECT_EQ(gLogFolder, bin + "../log/");
    EXPECT_TRUE(std::filesystem::is_directory(Path("log")));

    EXPECT_EQ(MenuStates(window), kSignedOff);
    EXPECT_FALSE(window.m_timerKeepLive->isActive());
    // Minutes become milliseconds: 5 * 60000 = 300000. The interval is set at start-up, but the
    // timer waits for a sign-on.
    EXPECT_EQ(window.m_timerKeepLive->interval(), 5 * 60000);
    window.show();
    EXPECT_EQ(window.windowTitle().toStdString(), "银企直联客户端");
    EXPECT_EQ(window.m_miUserLogin->text().toStdString(), "用户登录");
    EXPECT_EQ(window.m_spStatus->text().toStdString(), "未登录");

    // The pictures of the skin folder: the program's icon and the main picture.
    const QImage icon = window.m_trayIcon->icon().pixmap(64, 64).toImage();
    ASSERT_FALSE(icon.isNull());
    // A check for a non-empty icon would also pass with some fallback picture. The colour of one
    // pixel shows that the picture from the skin folder was used.
    EXPECT_EQ(icon.pixelColor(32, 8), QColor(0x2f, 0x5f, 0x98)) << "the icon drawn for the program";
    // Pending events are run first, so that the label has its final size and the picture has been
    // fitted to it.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.m_imgMain->pixmap().size(), window.m_imgMain->size());
}

TEST_F(MainWindowTest, FailedStartUpShowsWhyAndEnds) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* lastStep;
        const char* shown;  // part of the box's text
    };
    // The three skin and password cases also end at LoadConfig. Reading PATTERN.XML and the key
    // file is not a step of the services, so those failures show up as an error code after
    // LoadConfig with no PortIsFree following.
    const Case cases[] = {
        {"core library missing", [this] { services_.failures["LoadCoreLibrary"] = "ED10001"; },
         "LoadCoreLibrary", "ED10001"},
        {"crypto library missing", [this] { services_.failures["LoadCryptoLibrary"] = "ET16029"; },
         "LoadCryptoLibrary", "ET16029"},
        {"settings file unreadable", [this] { services_.failures["LoadConfig"] = "ED10401 /x"; },
         "LoadConfig", "ED10401"},
        {"skin settings missing", [this] { QFile::remove(QString::fromStdString(Path("SysProp/PATTERN.XML"))); },
         "LoadConfig", "ED10302"},
        {"skin settings not encrypted", [this] { Write("SysProp/PATTERN.XML", "<ini/>"); },
         "LoadConfig", "ED10502"},
        {"configuration password missing", [this] { QFile::remove(QString::fromStdString(Path("SysData/qn.key"))); },
         "LoadConfig", "ED10403"},
    };
    for (const Case& c : cases) {
        // The first case uses the fixture just as the test framework prepared it; later ones start
        // over.
        if (&c != cases) Restart();
        c.arrange();
        ModalResponder responder;
        EXPECT_FALSE(Window().FormCreate()) << c.what;
        ASSERT_EQ(responder.Seen().size(), 1u) << c.what;
        EXPECT_NE(responder.Seen()[0].text.indexOf(QString::fromLatin1(c.shown)), -1)
            << c.what << ": " << responder.Seen()[0].text.toStdString();
        EXPECT_EQ(trace_.back(), c.lastStep) << c.what << ": nothing after the failure";
        // Cleared so that the counts below cover the destructor alone. A window whose start-up
        // failed must still release everything once, even in the first case, where the core
        // library itself did not load.
        trace_.clear();
        window_.reset();
        EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "DeleteSharedObjects"), 1) << c.what;
        EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "ReleaseCoreLibrary"), 1) << c.what;
        EXPECT_EQ(platform::ComInitCount(), comCount_) << c.what;
    }
}

TEST_F(MainWindowTest, BusyPortAtStartWarnsAndLeavesTheListenerOff) {
    services_.portFree = false;
    // The port replaces %d, giving "端口9876已被占用 %s", and the %s remains. The text comes from a
    // table, so a placeholder without an argument must not make the formatting read one.
    SetText("UI60080", "端口%d已被占用 %s");  // a stray placeholder stays text
    ModalResponder responder;
    ASSERT_TRUE(Window().FormCreate());
    EXPECT_EQ(responder.Texts(), (std::vector<std::string>{"端口9876已被占用 %s"}));
    EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "ActivateListener"), 0);
    EXPECT_EQ(MenuStates(Window()), kSignedOff);
    // The start-up counts as successful although the listener is off; this is how a caller tells
    // the two outcomes apart.
    EXPECT_TRUE(Window().ListenerNotStarted());
}

// Where no one sees the window, a listener that cannot start ends the
// start-up instead of waiting on a warning.
TEST_F(MainWindowTest, ABusyPortEndsAStartUpThatNoOneSees) {
    services_.portFree = false;
    ModalResponder responder;
    // Must be called before FormCreate. The same busy port then makes the start-up return false
    // without a box, because nobody would be there to close it.
    Window().EndWithoutListener();
    EXPECT_FALSE(Window().FormCreate());
    EXPECT_TRUE(responder.Texts().empty());
    EXPECT_TRUE(Window().ListenerNotStarted());
    EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "ActivateListener"), 0);
}

TEST_F(MainWindowTest, AKeyFileOthersMayReadIsWarnedOf) {
    services_.settings.https = true;
    services_.settings.tlsKeyReadableByOthers = true;
    ModalResponder responder;
    ASSERT_TRUE(Window().FormCreate());
    EXPECT_EQ(responder.Texts(), (std::vector<std::string>{formtext::kTlsKeyReadableByOthers}));
    // The warning does not stop the start-up: the listener runs all the same.
    EXPECT_FALSE(Window().ListenerNotStarted());
}

TEST_F(MainWindowTest, WhatTheLoggerTellsIsShownAtTheWindow) {
    // A log folder others may write, as an older version left it.
    ASSERT_TRUE(QDir(root_.path()).mkpath("log"));
    // The mode given to a new folder is cut down by the process's umask, so it is set explicitly.
    // It has to be in place before the start-up looks at the folder.
    ASSERT_EQ(::chmod(Path("log").c_str(), 0777), 0);
    TfrmQnMain& window = Started();
    // The notice reaches the window through its event loop, here and after each WriteLog below, so
    // the text is compared after the events have run.
    QCoreApplication::processEvents();
    const QString logFolder = QString::fromStdString(Path("Bin") + "/../log/");
    EXPECT_EQ(window.LogNoticeText(), QString::fromUtf8(formtext::kLogFolderOpenToOthers) + logFolder);

    // A day file that takes no lines, then takes them again.
    ASSERT_TRUE(QDir(root_.path()).mkpath("log/day.LOG"));
    // A folder now has the name of the day file, so opening that file for writing fails. This also
    // works for root, whom file permissions would not stop.
    WriteLog("day.LOG", "t", "dropped");
    QCoreApplication::processEvents();
    EXPECT_EQ(window.LogNoticeText(), QString::fromUtf8(formtext::kLogLinesFailing) + logFolder + "day.LOG");
    ASSERT_TRUE(QDir(root_.filePath("log")).rmdir("day.LOG"));
    WriteLog("day.LOG", "t", "written");
    QCoreApplication::processEvents();
    EXPECT_EQ(window.LogNoticeText(), QString::fromUtf8(formtext::kLogLinesWrittenAgain) + logFolder + "day.LOG");
}

TEST_F(MainWindowTest, SignOnFlipsTheMenusAndStartsTheTimers) {
    WriteCloudCertificate();
    TfrmQnMain& window = Started();
    window.m_miUserLoginClick();
    EXPECT_EQ(trace_, (Trace{"UserLogin"}));
    EXPECT_EQ(MenuStates(window), kSignedOn);
    EXPECT_EQ(window.m_spStatus->text().toStdString(), "已登录");
    EXPECT_TRUE(window.m_timerKeepLive->isActive());
    // This timer later sends the window to the tray. Until it fires the window stays visible, as
    // the last check shows.
    EXPECT_TRUE(window.m_timeLogin->isActive());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(MainWindowTest, KeepAliveOfZeroMinutesNeverRuns) {
    // Set before the start-up reads the settings. A QTimer with an interval of 0 fires on every
    // pass of the event loop, so zero minutes has to mean "off" and not "at once".
    services_.settings.keepAliveMinutes = 0;
    TfrmQnMain& window = SignedOn();
    EXPECT_EQ(MenuStates(window), kSignedOn);
    EXPECT_FALSE(window.m_timerKeepLive->isActive());
    // A sign-on through the listener is the second way to start the keep-alive, and it must
    // respect the zero too.
    window.NoticeListenerLogin();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.m_timerKeepLive->isActive());
}

TEST_F(MainWindowTest, SignOnThatCannotGoAheadStops) {
    struct Case {
        const char* what;
        bool certificate;
        bool listenerActive;
        bool portFree;
        bool loginOk;
        Trace trace;
        std::vector<std::string> messages;
    };
    // The case without a certificate has to stay first, because the files written for the others
    // remain in the folder across Restart(). The first two cases would let the sign-on succeed, so
    // a missing UserLogin in their traces shows that it was never offered.
    const Case cases[] = {
        {"no cloud certificate", false, true, true, true, {"CertManage"}, {formtext::kDownloadCertificateFirst}},
        {"listener off, port busy", true, false, false, true, {"PortIsFree 9876"}, {"端口9876已被占用"}},
        {"listener off, port free", true, false, true, false, {"PortIsFree 9876", "ActivateListener", "UserLogin"}, {}},
        {"sign-on cancelled", true, true, true, false, {"UserLogin"}, {}},
    };
    for (const Case& c : cases) {
        if (&c != cases) Restart();
        if (c.certificate) WriteCloudCertificate();
        TfrmQnMain& window = Started();
        // Changed after Started(), because the start-up itself needs a free port and switches the
        // listener on.
        services_.active = c.listenerActive;
        services_.portFree = c.portFree;
        windows_.login.ok = c.loginOk;
        ModalResponder responder;
        window.m_miUserLoginClick();
        EXPECT_EQ(trace_, c.trace) << c.what;
        EXPECT_EQ(responder.Texts(), c.messages) << c.what;
        EXPECT_EQ(MenuStates(window), kSignedOff) << c.what;
        EXPECT_FALSE(window.m_timeLogin->isActive()) << c.what;
    }
}

TEST_F(MainWindowTest, ExpiringCertificateIsAnnouncedByItsProvider) {
    struct Case {
        const char* csp;
        Answer answer;
        std::vector<std::string> messages;
        bool certificateWindow;
    };
    // Codes 1 and 2 lead to a question, and a yes opens the certificate window. Code 5 leads to a
    // plain message, so the window stays closed even though the scripted answer is yes.
    const Case cases[] = {
        {"1", Answer::Yes, {formtext::kCertificateUpdateOnline}, true},
        {"2", Answer::No, {formtext::kCertificateUpdateOnline}, false},
        {"5", Answer::Yes, {formtext::kCertificateReplace}, false},
    };
    for (const Case& c : cases) {
        if (&c != cases) Restart();
        WriteCloudCertificate();
        TfrmQnMain& window = Started();
        gCspCode = c.csp;
        windows_.login.updateFlag = true;
        ModalResponder responder(c.answer);
        window.m_miUserLoginClick();
        EXPECT_EQ(responder.Texts(), c.messages) << c.csp;
        EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "CertManage"), c.certificateWindow ? 1 : 0) << c.csp;
        // The announcement has no effect on the sign-on, whatever is answered.
        EXPECT_EQ(MenuStates(window), kSignedOn) << c.csp;
    }
}

TEST_F(MainWindowTest, ForcedPasswordChangeEndsTheProgramWithoutAsking) {
    WriteCloudCertificate();
    TfrmQnMain& window = Started();
    // The flag is raised while the sign-on window is open, as the window looks at it once the
    // sign-on has succeeded.
    windows_.duringLogin = [this] { Store().SetValue("NEEDUPDATEPASSWD", ebank::Field("NEEDUPDATEPASSWD", "1")); };
    windows_.passwordChanged = true;
    ModalResponder responder;
    window.m_miUserLoginClick();
    EXPECT_TRUE(responder.Seen().empty()) << "no question";
    EXPECT_FALSE(window.isVisible());
    // The listener stops first, so no new request arrives while the session ends. The libraries
    // follow after the sign-off, which still needs them, and the shared objects go last.
    EXPECT_EQ(trace_, (Trace{"UserLogin", "ChangePassword", "DeactivateListener", "Logout", "ReleaseCryptoLibrary",
                             "ReleaseCoreLibrary", "ShutdownUsbKey", "DeleteSharedObjects"}));
}

TEST_F(MainWindowTest, PasswordChangeRefusedAtSignOnSignsOffAgain) {
    WriteCloudCertificate();
    TfrmQnMain& window = Started();
    windows_.duringLogin = [this] { Store().SetValue("NEEDUPDATEPASSWD", ebank::Field("NEEDUPDATEPASSWD", "1")); };
    windows_.passwordChanged = false;
    window.m_miUserLoginClick();
    // Refusing the change ends the session but not the program: Logout and ReleaseCom run, while
    // the listener and the libraries are left alone.
    EXPECT_EQ(trace_, (Trace{"UserLogin", "ChangePassword", "Logout", "ReleaseCom"}));
    EXPECT_EQ(MenuStates(window), kSignedOff);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(MainWindowTest, CloseAsksAndTearsDownInOrder) {
    TfrmQnMain& window = Started();
    {
        // The inner block ends this responder before the one that answers yes is created.
        ModalResponder responder(Answer::No);
        window.close();
        EXPECT_EQ(responder.Texts(), (std::vector<std::string>{"确定要退出吗？"}));
    }
    EXPECT_TRUE(window.isVisible()) << "no keeps the program running";
    EXPECT_TRUE(trace_.empty());

    // The step is recorded before it throws, so Logout still appears in the trace below. The steps
    // after it show that a failed sign-off does not cut the shutdown short.
    services_.failures["Logout"] = "ED11202";  // ignored by the close
    bool finished = false;
    // Hiding the window is not enough: the dialog must also report that it has finished, for
    // whoever waits for its end.
    QObject::connect(&window, &QDialog::finished, [&finished] { finished = true; });
    ModalResponder responder(Answer::Yes);
    window.m_actSystemExitExecute();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(finished);
    EXPECT_EQ(trace_, (Trace{"DeactivateListener", "Logout", "ReleaseCryptoLibrary", "ReleaseCoreLibrary",
                             "ShutdownUsbKey", "DeleteSharedObjects"}));
    EXPECT_EQ(gPubInfoIntf, nullptr);
    EXPECT_EQ(gSafeComIntf, nullptr);
    EXPECT_EQ(platform::ComInitCount(), comCount_);
    EXPECT_FALSE(window.m_timeRestore->isActive());
    trace_.clear();
    // The close has already done the teardown, so the destructor must not repeat it. After a
    // failed start-up it is the destructor that does this work.
    window_.reset();
    EXPECT_TRUE(trace_.empty()) << "torn down once";
}

TEST_F(MainWindowTest, TrayMenuExitAsksAsWell) {
    TfrmQnMain& window = Started();
    window.MinimizeToTray();
    ModalResponder responder(Answer::No);
    // The action is triggered while the window is in the tray, so the question has to appear
    // without a visible main window.
    window.m_pExit->trigger();
    EXPECT_EQ(responder.Seen().size(), 1u);
    EXPECT_TRUE(trace_.empty());
}

TEST_F(MainWindowTest, AfterSignOnTheWindowGoesToTheTrayAndThePulledKeyClosesIt) {
    TfrmQnMain& window = SignedOn();
    // Called directly instead of waiting for the timer. One call stops the timer, starts watching
    // the certificate files and moves the window to the tray.
    window.m_timeLoginTimer();
    EXPECT_FALSE(window.m_timeLogin->isActive());
    EXPECT_TRUE(window.m_Detecter->Monitoring());
    EXPECT_EQ(window.m_Detecter->TimerFrequency(), 500);
    EXPECT_EQ(window.m_Detecter->WatchedPaths(),
              (QStringList{QString::fromStdString(Path("SysProp/cloudCer.cer")),
                           QString::fromStdString(Path("SysProp/encryptKey.key"))}));
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.m_trayIcon->isVisible());
    EXPECT_EQ(window.m_trayIcon->toolTip().toStdString(), "已登录");

    ModalResponder responder;
    // Removing one of the two watched files is enough. Poll() then does at once what the
    // detector's own timer would do later.
    QFile::remove(QString::fromStdString(Path("SysProp/encryptKey.key")));
    window.m_Detecter->Poll();
    EXPECT_TRUE(responder.Seen().empty()) << "closed without a question";
    EXPECT_EQ(trace_, (Trace{"DeactivateListener", "Logout", "ReleaseCryptoLibrary", "ReleaseCoreLibrary",
                             "ShutdownUsbKey", "DeleteSharedObjects"}));
    EXPECT_FALSE(window.m_trayIcon->isVisible());
}

TEST_F(MainWindowTest, TrayHintShowsTheStatusAndADoubleClickBringsTheWindowBack) {
    TfrmQnMain& window = Started();
    window.showMinimized();
    // The change of the window state arrives as an event, and the move to the tray is the reaction
    // to it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible()) << "minimising goes to the tray";
    EXPECT_TRUE(window.m_trayIcon->isVisible());
    EXPECT_EQ(window.m_trayIcon->toolTip().toStdString(), "未登录");
    window.m_trayIconDblClick();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.m_trayIcon->isVisible());
}

TEST_F(MainWindowTest, WithoutANotificationAreaTheWindowStaysReachable) {
    struct Case {
        bool tray;
        bool visibleInTray;  // the window, once it went "to the tray"
        bool minimisedInTray;
    };
    const Case cases[] = {
        {true, false, false},  // hidden, the tray icon brings it back
        {false, true, true},   // only minimised: the task bar brings it back
    };
    for (const Case& c : cases) {
        Restart();
        // Must follow Restart(), since SetUp sets the flag back to true; that is also why this
        // loop restarts before the first case too.
        trayAvailable_ = c.tray;
        TfrmQnMain& window = SignedOn();
        window.m_timeLoginTimer();
        EXPECT_EQ(window.isVisible(), c.visibleInTray) << c.tray;
        EXPECT_EQ(window.isMinimized(), c.minimisedInTray) << c.tray;
        EXPECT_EQ(window.m_trayIcon->isVisible(), c.tray) << c.tray;

        // Hour 0 brings it back either way.
        window.SetClock([] { return QDateTime(QDate(2024, 3, 5), QTime(0, 10)); });
        // With a tray the window is brought back by hand before the midnight handler runs. Without
        // one the handler has to restore the minimised window itself, which the next block checks.
        if (c.tray) window.m_trayIconDblClick();
        window.m_timeRestoreTimer();
        if (!c.tray) {
            EXPECT_TRUE(window.isVisible());
            EXPECT_FALSE(window.isMinimized()) << "restored at midnight";
            EXPECT_FALSE(window.m_trayIcon->isVisible());
        }

        // Minimising by the window system.
        window.SetClock([] { return QDateTime(QDate(2024, 3, 5), QTime(9, 10)); });
        // Brings the window back to its normal state, so that the following minimise is a real
        // change in both cases.
        window.m_trayIconDblClick();
        window.showMinimized();
        QCoreApplication::processEvents();
        EXPECT_EQ(window.isVisible(), c.visibleInTray) << c.tray;
        EXPECT_EQ(window.m_trayIcon->isVisible(), c.tray) << c.tray;
        window.m_timeRestoreTimer();
        EXPECT_EQ(window.isVisible(), c.visibleInTray) << "outside hour 0 nothing moves";

        // Closing still asks.
        ModalResponder responder(Answer::No);
        window.close();
        EXPECT_EQ(responder.Texts(), (std::vector<std::string>{"确定要退出吗？"})) << c.tray;
        EXPECT_TRUE(trace_.empty()) << c.tray;
    }
}

// Counts the times a window is shown and hidden.
class VisibilityCounter : public QObject {
public:
    // Watches from outside through an event filter. Returning false passes each event on, so the
    // window behaves as if nobody were counting.
    explicit VisibilityCounter(QWidget& window) { window.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shows;
        if (event->type() == QEvent::Hide) ++hides;
        return false;
    }
    int shows = 0;
    int hides = 0;
};

TEST_F(MainWindowTest, AroundMidnightTheWindowComesOutOfTheTray) {
    struct Case {
        int hour;
        bool inTray;
        bool visibleAfter;
        bool trayAfter;
        int shows;
        int hides;
    };
    // The counts catch what the final state hides. At hour 0 a window in the tray ends there
    // again, so just the one show and one hide prove that it came out; at hour 1 the same final
    // state goes with 0 and 0.
    const Case cases[] = {
        {0, true, false, true, 1, 1},    // out of the tray and back into it
        {0, false, true, false, 1, 1},   // into the tray and out again
        {1, true, false, true, 0, 0},    // outside hour 0 nothing happens
        {23, false, true, false, 0, 0},
    };
    // One window serves all the cases; each puts it in its starting place first, so no restart is
    // needed.
    TfrmQnMain& window = Started();
    for (const Case& c : cases) {
        window.SetClock([&c] { return QDateTime(QDate(2024, 3, 5), QTime(c.hour, 30)); });
        if (c.inTray) {
            window.MinimizeToTray();
        } else {
            window.m_trayIconDblClick();
        }
        // Created after the window is in place, so the moves that set up the case are not counted.
        VisibilityCounter counter(window);
        window.m_timeRestoreTimer();
        EXPECT_EQ(window.isVisible(), c.visibleAfter) << c.hour << " " << c.inTray;
        EXPECT_EQ(window.m_trayIcon->isVisible(), c.trayAfter) << c.hour << " " << c.inTray;
        EXPECT_EQ(counter.shows, c.shows) << c.hour << " " << c.inTray;
        EXPECT_EQ(counter.hides, c.hides) << c.hour << " " << c.inTray;
    }
}

// A failure of the keep-alive that leaves the session (the channel did not
// reach the bank) is shown in the program's error dialog, English detail
// lines left to the log; the operator stays signed on.
TEST_F(MainWindowTest, KeepAliveQueriesAndAFailureIsReported) {
    TfrmQnMain& window = SignedOn();
    window.m_timerKeepLiveTimer();
    EXPECT_EQ(trace_, (Trace{"QueryLoginStatus"}));
    // The planted failure makes the next query throw, after the first one went through quietly.
    services_.failures["QueryLoginStatus"] = "ED11309";
    ModalResponder responder;
    window.m_timerKeepLiveTimer();
    ASSERT_EQ(responder.Seen().size(), 1u);
    EXPECT_EQ(responder.Seen()[0].type, "TFrmErrorMsg") << "no box of Qt's own";
    EXPECT_NE(responder.Seen()[0].text.indexOf(QStringLiteral("ED11309")), -1);
    EXPECT_EQ(MenuStates(window), kSignedOn);
}

TEST_F(MainWindowTest, SignOnByAListenerRequestShowsTheStatusOnTheWindowThread) {
    TfrmQnMain& window = Started();
    window.SetClock([] { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)); });
    // The notice comes from another thread, as it would from a connection. join() shows that the
    // call has returned while the label is still unchanged, so the update is queued for the window
    // thread.
    std::thread connection([&window] { window.NoticeListenerLogin(); });
    connection.join();
    EXPECT_EQ(window.m_spStatus->text().toStdString(), "未登录") << "not before the window thread runs it";
    QCoreApplication::processEvents();
    EXPECT_EQ(window.m_spStatus->text().toStdString(), "已登录");
    EXPECT_EQ(window.m_spLoginTime->text().toStdString(), "2024-03-05 07:08:09");
    EXPECT_TRUE(window.m_timerKeepLive->isActive());
    // A sign-on by request shows the status and starts the keep-alive, but unlike one from the
    // menu it does not switch the menus.
    EXPECT_EQ(MenuStates(window), kSignedOff) << "the menus stay as they were";
}

// The bank ended the session: the window shows nobody signed on, stops the
// keep-alive and the key monitor, and tells the operator in the program's
// error dialog with the code's text (in the tray a balloon as well).
TEST_F(MainWindowTest, AnEndedSessionReturnsTheWindowToTheSignedOffState) {
    struct Case {
        const char* what;
        bool trayAvailable;
        bool inTray;
        bool visibleAfter;
        bool trayAfter;
    };
    const Case cases[] = {
        {"tray, window in it: a tray message", true, true, false, true},
        {"tray, window shown: it comes to the front", true, false, true, false},
        {"no tray, window hidden: it comes back", false, true, true, false},
        {"no tray, window shown", false, false, true, false},
    };
    for (const Case& c : cases) {
        if (&c != cases) Restart();
        // The error component's layout: a section per code prefix, a key per code.
        errors_.SetValue("ED00", "ED00064", "重新登录凭证无效");
        Store().SetIni("ERROR_DATA", errors_);
        trayAvailable_ = c.trayAvailable;
        TfrmQnMain& window = SignedOn();
        // Fills in the sign-on time, which a sign-on from the menu alone is not relied on for
        // here. The later check that the field is empty would otherwise prove little.
        window.NoticeListenerLogin();
        QCoreApplication::processEvents();
        window.m_timeLoginTimer();
        if (!c.inTray) window.m_trayIconDblClick();
        ASSERT_TRUE(window.m_Detecter->Monitoring());

        ModalResponder responder;
        // The first line carries the code and the second the bank's English detail. The dialog
        // looks up the code and shows "ED00064: 重新登录凭证无效"; the second line must not appear in it.
        std::thread connection([&window] { window.NoticeSessionEnded("ED00064\r\nbank session expired"); });
        connection.join();
        EXPECT_EQ(MenuStates(window), kSignedOn) << c.what << ": not before the window thread runs it";
        QCoreApplication::processEvents();
        EXPECT_EQ(MenuStates(window), kSignedOff) << c.what;
        EXPECT_FALSE(window.SignedOn()) << c.what;
        EXPECT_EQ(window.m_spStatus->text().toStdString(), "未登录") << c.what;
        EXPECT_TRUE(window.m_spLoginTime->text().isEmpty()) << c.what;
        EXPECT_FALSE(window.m_timerKeepLive->isActive()) << c.what;
        EXPECT_FALSE(window.m_Detecter->Monitoring()) << c.what;
        EXPECT_EQ(window.isVisible(), c.visibleAfter) << c.what;
        EXPECT_FALSE(window.isMinimized()) << c.what;
        EXPECT_EQ(window.m_trayIcon->isVisible(), c.trayAfter) << c.what;
        EXPECT_EQ(window.m_trayIcon->toolTip().toStdString(), "未登录") << c.what;
        ASSERT_EQ(responder.Seen().size(), 1u) << c.what;
        EXPECT_EQ(responder.Seen()[0].type, "TFrmErrorMsg") << c.what;
        EXPECT_EQ(responder.Seen()[0].text.toStdString(), "与银行的会话已结束，请重新登录\nED00064: 重新登录凭证无效")
            << c.what;
        EXPECT_EQ(responder.Seen()[0].detail.toStdString(), "ED00064: 重新登录凭证无效") << c.what << ": the log keeps the rest";
        // The session is already over at the bank, so neither Logout nor QueryLoginStatus may be
        // called.
        EXPECT_TRUE(trace_.empty()) << c.what << ": the bank is not asked";

        // Later notices of the same end change nothing; a new sign-on works.
        window.MinimizeToTray();
        // Nobody is signed on any more, so a second notice, even with another code, neither opens
        // a dialog nor brings the window back from where it was put.
        window.NoticeSessionEnded("ED10002");
        QCoreApplication::processEvents();
        EXPECT_EQ(responder.Seen().size(), 1u) << c.what << ": told once";
        // Without a notification area the window stays minimised on the task bar.
        EXPECT_EQ(window.isVisible(), !c.trayAvailable) << c.what;
        window.m_miUserLoginClick();
        EXPECT_EQ(MenuStates(window), kSignedOn) << c.what;
    }
}

TEST_F(MainWindowTest, AnEndTheSystemAsksForClosesWithoutTheQuestion) {
    TfrmQnMain& window = SignedOn();
    bool finished = false;
    QObject::connect(&window, &QDialog::finished, [&finished] { finished = true; });
    // The scripted answer is no, so if the question were asked the window would stay open and the
    // test would fail.
    ModalResponder responder(Answer::No);
    window.CloseWithoutQuestion();
    EXPECT_TRUE(responder.Seen().empty());
    EXPECT_TRUE(finished);
    EXPECT_EQ(trace_, (Trace{"DeactivateListener", "Logout", "ReleaseCryptoLibrary", "ReleaseCoreLibrary",
                             "ShutdownUsbKey", "DeleteSharedObjects"}));
}

TEST_F(MainWindowTest, MenusOpenTheirWindows) {
    TfrmQnMain& window = Started();
    window.m_miCheckNetInfoClick();
    window.m_miCertMgrClick();
    window.m_actHelpaboutExecute();
    // The settings window is closed without saving here, so the trace ends with SystemInfo and the
    // listener is left running.
    window.m_miSetConfigClick();
    EXPECT_EQ(trace_, (Trace{"NetInfo", "CertManage", "About", "SystemInfo"}));
    trace_.clear();
    windows_.settingsSaved = true;
    services_.settings.keepAliveMinutes = 2;
    window.m_miSetConfigClick();
    // Saved settings take effect by stopping the listener, reading them again and starting it. The
    // new keep-alive interval follows, 2 * 60000 = 120000 milliseconds.
    EXPECT_EQ(trace_, (Trace{"SystemInfo", "DeactivateListener", "LoadConfig", "ActivateListener"}));
    EXPECT_EQ(window.m_timerKeepLive->interval(), 2 * 60000);
}

TEST_F(MainWindowTest, PasswordMenuWarnsFirstAndEndsTheProgramAfterAChange) {
    TfrmQnMain& window = SignedOn();
    windows_.passwordChanged = false;
    {
        ModalResponder responder;
        window.m_miChangePinClick();
        EXPECT_EQ(responder.Texts(), (std::vector<std::string>{formtext::kSignOnAgainAfterChange}));
    }
    EXPECT_TRUE(window.isVisible());
    windows_.passwordChanged = true;
    ModalResponder responder;
    window.m_miChangePinClick();
    // The one box is the warning before the change. The exit question must not follow, because
    // after a changed password the program ends in any case.
    EXPECT_EQ(responder.Seen().size(), 1u) << "the warning, and no question";
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(trace_.back(), "DeleteSharedObjects");
}

TEST_F(MainWindowTest, HelpLinksOpenTheConfiguredAddresses) {
    UrlRecorder recorder;
    // Handlers are registered for the whole process, so the links end up in the recorder instead
    // of a browser. They are removed below, before the recorder goes out of scope.
    for (const char* scheme : {"https", "mailto"}) QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    TfrmQnMain& window = Started();
    window.m_actHelpHomepageExecute();
    window.m_actHelpOnlineExecute();
    window.m_actHelpmailExecute();
    // Empty settings behave differently: without a homepage nothing is opened, while the mail link
    // still opens with no recipient. Hence four addresses from five calls.
    SetConfig("APPLICATION.WEBSITE", "WebHomepage", "");
    SetConfig("APPLICATION.WEBSITE", "SupportMail", "");
    window.m_actHelpHomepageExecute();
    window.m_actHelpmailExecute();
    for (const char* scheme : {"https", "mailto"}) QDesktopServices::unsetUrlHandler(scheme);
    EXPECT_EQ(recorder.opened, (std::vector<std::string>{"https://bank.example/", "https://bank.example/help",
                                                         "mailto:help@bank.example?Subject=问题反馈&body=请描述问题",
                                                         "mailto:?Subject=问题反馈&body=请描述问题"}));
}

// The company's software cannot reach a listener that is off: the status bar
// and the tray icon's tooltip say so until it runs again.
TEST_F(MainWindowTest, AListenerLeftOffIsShownInTheStatusBarAndTheTrayTip) {
    const QString off = QStringLiteral("本地监听服务未运行，财务软件的请求无法送达");
    struct Case {
        const char* what;
        bool portFreeAtStart;
        bool openSettings;
        bool settingsStopTheListener;  // as its port test does before a refused OK
        bool saved;
        const char* activateFailure;
        bool offAfter;
    };
    // A cancelled settings window may leave the listener stopped, and the main window then has to
    // start it again. The second case succeeds in that, the third fails with ED10503 and must show
    // the listener as off.
    const Case cases[] = {
        {"port taken at the start", false, false, false, false, nullptr, true},
        {"settings cancelled after a refused OK: the listener is given back", true, true, true, false, nullptr, false},
        {"settings cancelled and the port cannot be had again", true, true, true, false, "ED10503", true},
        {"settings saved but the listener does not start", true, true, false, true, "ED10503", true},
        {"settings saved", true, true, false, true, nullptr, false},
    };
    for (const Case& c : cases) {
        if (&c != cases) Restart();
        services_.portFree = c.portFreeAtStart;
        // Created before the start-up, since the first case already shows the busy-port warning
        // there.
        ModalResponder responder;
        TfrmQnMain& window = Started();
        if (c.openSettings) {
            windows_.settingsSaved = c.saved;
            windows_.duringSettings = [this, &c] {
                // Goes through the fake's own method, so `active` really drops while the settings
                // window is open.
                if (c.settingsStopTheListener) services_.DeactivateListener();
            };
            // Planted after the start-up, whose own activation has to succeed, and erased after
            // the click so that it affects this one attempt.
            if (c.activateFailure != nullptr) services_.failures["ActivateListener"] = c.activateFailure;
            window.m_miSetConfigClick();
            services_.failures.erase("ActivateListener");
        }
        EXPECT_EQ(services_.active, !c.offAfter) << c.what;
        EXPECT_EQ(window.m_spListener->text(), c.offAfter ? off : QString()) << c.what;
        // The tooltip keeps the sign-on status on its first line and adds the listener's message
        // on a second one; with the listener running the first line stands alone.
        EXPECT_EQ(window.m_trayIcon->toolTip(), c.offAfter ? QStringLiteral("未登录\n") + off : QStringLiteral("未登录"))
            << c.what;
    }
}

// Without a program for the link the operator is told, with the link to open by hand.
TEST_F(MainWindowTest, AHelpLinkThatCannotBeOpenedSaysSo) {
    TfrmQnMain& window = Started();
    ModalResponder responder;
    // No handler is registered in this test, so opening goes to the desktop and has to fail there
    // for the message to appear.
    window.m_actHelpHomepageExecute();
    window.m_actHelpmailExecute();
    const std::vector<std::string> texts = responder.Texts();
    ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "无法打开链接，请在浏览器或邮件程序中手动打开：\nhttps://bank.example/");
    // rfind with position 0 tests for a prefix. The subject and body that follow the mail address
    // are left out of the comparison.
    EXPECT_EQ(texts[1].rfind("无法打开链接，请在浏览器或邮件程序中手动打开：\nmailto:help@bank.example", 0), 0u) << texts[1];
}

}  // namespace

#include "forms_main_test.moc"
