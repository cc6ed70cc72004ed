/*
 * Runs the client's main window from start-up to close: it brings up the core library, wrappers,
 * settings and listener, follows the operator's session, and lives in the tray while signed on.
 * FormCreate makes things in the order they depend on each other and returns false where the start
 * cannot go on; TearDown gives them back, once, whichever way the window ends. Menu and timer
 * handlers run their work through RunGuarded, and notices from other threads are queued to the
 * window's thread. The flags signedOn_, askOnClose_ and environmentSet_ decide what a notice, a
 * close or a settings load may do.
 */
#include "server/forms/Qnmainform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>

#include "components/crypt/crypt_api.h"
#include "ebank/exception.h"
#include "ebank/ini.h"
#include "intf/Cryptintf.h"
#include "intf/Errorintf.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "intf/Qnutil_values.h"
#include "intf/Safecomintf.h"
#include "intf/Translateintf.h"
#include "platform/com_counter.h"
#include "server/Qnencrypted_file.h"
#include "server/Cloudcertpair.h"
#include "server/Usbkeyhelper.h"
#include "server/controls/detecter.h"
#include "server/forms/Qnapplication.h"
#include "server/forms/Qnformtexts.h"
#include "server/forms/Qnmessages.h"
#include "server/forms/Qnpictures.h"
#include "server/forms/Qntray.h"
#include "server/forms/Qnwindowsupport.h"
#include "ui_frmQnMain.h"

namespace {

// m_timeRestoreTimer looks at the clock at this pace and acts only in the hour after midnight.
constexpr int kRestoreIntervalMs = 60000;
constexpr int kLoginDelayMs = 1000;
constexpr int kKeyPollMs = 500;
constexpr int kIconSide = 64;

// "UI60080" holds one integer placeholder; the number replaces it as text,
// so a text from the language data never acts as a format.
std::string WithPort(std::string text, int port) {
    // "Port %d is in use" with 8080 becomes "Port 8080 is in use". Only the first placeholder is
    // replaced, and a text without one comes back unchanged.
    const std::size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(port));
    return text;
}

int TimerInterval(std::int64_t milliseconds) {
    // QTimer takes an int. Forty days are 3456000000 ms, above INT_MAX (2147483647), and would not
    // fit; they are cut to INT_MAX, and a negative value becomes 0.
    return static_cast<int>(std::clamp<std::int64_t>(milliseconds, 0, INT_MAX));
}

// Takes the pointer by reference so that the global itself becomes null. Deleting null does
// nothing, so a set of wrappers that was only partly made can be passed through as well.
template <typename Wrapper>
void DeleteAndForget(Wrapper*& wrapper) {
    delete wrapper;
    wrapper = nullptr;
}

}  // namespace

// Both services and windows are kept and used later, services even from the destructor through
// TearDown, so they have to outlive the window.
TfrmQnMain::TfrmQnMain(TQnMainServices& services, TQnMainWindows& windows, QWidget* parent)
    : TBaseForm(parent),
      services_(services),
      windows_(windows),
      ui_(std::make_unique<Ui::frmQnMain>()),
      clock_([] { return QDateTime::currentDateTime(); }) {
    ui_->setupUi(this);
    m_mainmenubar = ui_->m_mainmenubar;
    m_imgMain = ui_->m_imgMain;
    ShowSkinPicture(*m_imgMain, "main.svg");
    m_spStatus = ui_->m_spStatus;
    m_spLoginTime = ui_->m_spLoginTime;
    // The logger's notices, beside the status; hidden until there is one.
    m_spLogNotice = new QLabel(m_spStatus->parentWidget());
    m_spLogNotice->setObjectName(QStringLiteral("m_spLogNotice"));
    if (QLayout* layout = m_spStatus->parentWidget()->layout()) layout->addWidget(m_spLogNotice);
    m_spLogNotice->hide();
    m_spListener = ui_->m_spListener;
    m_miSystem = ui_->m_miSystem;
    m_miUserLogin = ui_->m_miUserLogin;
    m_miSetConfig = ui_->m_miSetConfig;
    m_miChangePin = ui_->m_miChangePin;
    m_miCheckNetInfo = ui_->m_miCheckNetInfo;
    m_miCertMgr = ui_->m_miCertMgr;
    m_miExit = ui_->m_miExit;
    m_miHelp = ui_->m_miHelp;
    m_miHelpHomePage = ui_->m_miHelpHomePage;
    m_miHelpOnline = ui_->m_miHelpOnline;
    m_miHelpMail = ui_->m_miHelpMail;
    m_miHelpAbout = ui_->m_miHelpAbout;
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);

    m_pmTray = new QMenu(this);
    m_pExit = m_pmTray->addAction(QStringLiteral("UI60004"));
    m_pExit->setObjectName(QStringLiteral("m_pExit"));
    // A standard icon serves until ShowProgramIcon finds the one of the skin.
    m_trayIcon = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_ComputerIcon), this);
    m_trayIcon->setContextMenu(m_pmTray);
    setWindowIcon(m_trayIcon->icon());

    m_timerKeepLive = new QTimer(this);
    m_timeRestore = new QTimer(this);
    m_timeRestore->setInterval(kRestoreIntervalMs);
    m_timeLogin = new QTimer(this);
    m_timeLogin->setInterval(kLoginDelayMs);
    m_Detecter = new TDetecter(this);

    connect(m_miUserLogin, &QAction::triggered, this, &TfrmQnMain::m_miUserLoginClick);
    connect(m_miSetConfig, &QAction::triggered, this, &TfrmQnMain::m_miSetConfigClick);
    connect(m_miChangePin, &QAction::triggered, this, &TfrmQnMain::m_miChangePinClick);
    connect(m_miCheckNetInfo, &QAction::triggered, this, &TfrmQnMain::m_miCheckNetInfoClick);
    connect(m_miCertMgr, &QAction::triggered, this, &TfrmQnMain::m_miCertMgrClick);
    connect(m_miExit, &QAction::triggered, this, &TfrmQnMain::m_actSystemExitExecute);
    connect(m_miHelpHomePage, &QAction::triggered, this, &TfrmQnMain::m_actHelpHomepageExecute);
    connect(m_miHelpOnline, &QAction::triggered, this, &TfrmQnMain::m_actHelpOnlineExecute);
    connect(m_miHelpMail, &QAction::triggered, this, &TfrmQnMain::m_actHelpmailExecute);
    connect(m_miHelpAbout, &QAction::triggered, this, &TfrmQnMain::m_actHelpaboutExecute);
    connect(m_pExit, &QAction::triggered, this, &TfrmQnMain::m_pExitClick);
    connect(m_timerKeepLive, &QTimer::timeout, this, &TfrmQnMain::m_timerKeepLiveTimer);
    connect(m_timeRestore, &QTimer::timeout, this, &TfrmQnMain::m_timeRestoreTimer);
    connect(m_timeLogin, &QTimer::timeout, this, &TfrmQnMain::m_timeLoginTimer);
    // Other activations, such as a single click, are ignored; the context menu is handled by the
    // icon itself.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) m_trayIconDblClick();
    });
    connect(m_Detecter, &TDetecter::OnPullOut, this, &TfrmQnMain::m_DetecterPullOut);

    FinishConstruction();
    SetMainForm(this);
    // A close asks the operator by default; the paths that must end without the question clear
    // this flag before they call close().
    askOnClose_ = true;
    m_spStatus->setText(QStringLiteral("UI60041"));
    services_.CreateSharedObjects();
    m_timeRestore->start();
}

// Passing false skips the logout at the bank. After a normal close TearDown has already run, and
// this call returns at once.
TfrmQnMain::~TfrmQnMain() {
    // A start-up that ended early, or a window deleted without its close,
    // still gives back what it made.
    TearDown(false);
}

void TfrmQnMain::SetCaptions() {
    setWindowTitle(QStringLiteral("UI60070"));
    m_miSystem->setTitle(QStringLiteral("UI60000"));
    m_miUserLogin->setText(QStringLiteral("UI60005"));
    m_miSetConfig->setText(QStringLiteral("UI60011"));
    m_miChangePin->setText(QStringLiteral("UI60006"));
    m_miCheckNetInfo->setText(QStringLiteral("UI60021"));
    m_miCertMgr->setText(QString::fromUtf8(formtext::kCertificateManagement));
    m_miExit->setText(QStringLiteral("UI60004"));
    m_miHelp->setTitle(QStringLiteral("UI60030"));
    m_miHelpHomePage->setText(QStringLiteral("UI60031"));
    m_miHelpOnline->setText(QStringLiteral("UI60032"));
    m_miHelpMail->setText(QStringLiteral("UI60033"));
    m_miHelpAbout->setText(QStringLiteral("UI60034"));
    m_pExit->setText(QStringLiteral("UI60004"));
}

void TfrmQnMain::AfterShow() {
    TBaseForm::AfterShow();
    // The status is translated by now.
    ShowListenerState();
}

// --- start-up ----------------------------------------------------------------

bool TfrmQnMain::FormCreate() {
    // A 1920 x 1080 screen gives a window of 1820 x 1000. Without a screen the size from the form
    // stays.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        resize(screen->geometry().width() - 100, screen->geometry().height() - 80);
    }
    // The logger may tell from any thread; the window that is main then shows it.
    SetLogNoticeHook([](LogNotice notice, const std::string& detail) {
        // The call is posted to the application, not to a window, because the logger's thread must
        // not touch widgets and the window may be gone by then. MainForm() is looked up only when
        // the call runs; if there is none, the notice is dropped. The detail is captured as a
        // copy, since the reference ends with the hook.
        QCoreApplication* application = QCoreApplication::instance();
        if (application == nullptr) return;
        QMetaObject::invokeMethod(
            application,
            [notice, detail] {
                if (auto* form = qobject_cast<TfrmQnMain*>(MainForm())) form->ShowLogNotice(notice, detail);
            },
            Qt::QueuedConnection);
    });
    // The hook is in place before the folder is set, so a notice about the folder already has a
    // way to the window.
    SetLogFolder(services_.ProgramFolder() + "../log/");
    platform::ComInitialize();
    // TearDown undoes the COM initialisation only when this is set, so a window that never got
    // here does not unbalance it.
    comInitialized_ = true;

    try {
        // Comes first because the store module looked up below must already be loaded in the
        // process. The translation and error wrappers do not exist yet, so a failure is shown with
        // its message as it stands.
        services_.LoadCoreLibrary();
    } catch (const ebank::TException& failure) {
        ShowPlainMessageBox(failure.Message("\r\n", false));
        return false;
    }
    // What follows rests on the wrappers, the crypto binding and the
    // settings: a start-up that could not make them ends here.
    try {
        CreateComponentIntfs(services_.FindStoreModule());
        services_.LoadCryptoLibrary();
        LoadConfig();
    } catch (...) {
        ReportUncaught(std::current_exception());
        return false;
    }
    try {
        SetupEnvironment();
    } catch (const ebank::TException&) {
        ShowPlainMessageBox(UncaughtText(std::current_exception()));
        return false;
    }
    // From here on LoadConfig shows its warnings itself; those it kept during start-up are shown
    // by the next line.
    environmentSet_ = true;
    RunGuarded([this] { ShowSettingsWarnings(); });
    // A listener that cannot start is told in the log, on standard error and
    // at the window; the sign-on tries again.
    // Where no one would see the warning, the start-up ends instead.
    const int port = services_.ListenerPort();
    if (!services_.PortIsFree(port)) {
        const std::string warning = WithPort(Translate("UI60080"), port);
        TellListenerNotStarted(warning);
        // The reason is already in the log and on standard error, so the start ends without a box
        // that would wait for an answer.
        if (endWithoutListener_) return false;
        ShowWarningMessage(warning);
    } else {
        try {
            services_.ActivateListener();
        } catch (...) {
            TellListenerNotStarted(UncaughtText(std::current_exception()));
            if (endWithoutListener_) return false;
            ReportUncaught(std::current_exception());
        }
    }
    ShowListenerState();
    // Starts signed off: login, settings and certificates can be used, the password change cannot.
    SetLoginMenuState(false);
    return true;
}

void TfrmQnMain::CreateComponentIntfs(platform::ModuleHandle storeModule) {
    storeModule_ = storeModule;
    // Set before the first wrapper is made, so that TearDown also frees what exists when one of
    // the steps below throws.
    componentsMade_ = true;
    // This wrapper has to be first: the others are built from handles it returns.
    gPubInfoIntf = new PubInfoIntf;
    gPubInfoIntf->Init(storeModule);
    gTranslateIntf = new TranslateIntf(gPubInfoIntf->GetHandle("HANDLE_TRANSLATE"));
    gTranslateIntf->Init(storeModule);
    gErrorIntf = new ErrorIntf(gPubInfoIntf->GetHandle("HANDLE_ERROR"));
    gErrorIntf->Init(storeModule);
    gCryptIntf = new CryptIntf(gPubInfoIntf->GetHandle("HANDLE_CRYPT"));
    gSafeComIntf = new SafeComIntf(gPubInfoIntf->GetHandle("HANDLE_SAFECOM"));
}

void TfrmQnMain::FreeComponentIntfs() {
    DeleteAndForget(gPubInfoIntf);
    DeleteAndForget(gTranslateIntf);
    DeleteAndForget(gErrorIntf);
    DeleteAndForget(gCryptIntf);
    DeleteAndForget(gSafeComIntf);
    services_.ReleaseCryptoLibrary();
    // The count FindStoreModule took; the core keeps its own.
    if (storeModule_ != nullptr) platform::FreeModule(storeModule_);
    // Cleared so that a second call does not give back the same count twice.
    storeModule_ = nullptr;
}

void TfrmQnMain::SetupEnvironment() {
    const std::string folder = services_.ProgramFolder();
    // The folder names are joined without a separator, so ProgramFolder has to end with one.
    gPubInfoIntf->SetField("ENVIRONMENT", ebank::Field("ENV.MAINDIR", folder));
    gPubInfoIntf->SetField("ENVIRONMENT", ebank::Field("ENV.PLUGIN", folder + "../plugin/"));
    ebank::Ini application;
    // Two stores with similar names: the section is read from SYSCONFIG_DATA and put into
    // SYSCFG_DATA.
    application.AddSectionFromRow("Application", gPubInfoIntf->GetIniSection("SYSCONFIG_DATA", "Application"));
    gPubInfoIntf->SetIni("SYSCFG_DATA", application);
    gPubInfoIntf->SetField("ENVIRONMENT", ebank::Field("ENV.SKIN", folder + "../skin/"));
    // Needs ENV.SKIN to be set, hence its place after that field.
    ShowProgramIcon();

    const std::string pattern = gPubInfoIntf->GetField("ENVIRONMENT", "ENV.SYSPROP").GetValue() + "PATTERN.XML";
    // A missing file and one that does not decrypt get different codes. Either one ends the
    // start-up, because FormCreate answers the exception with false.
    if (!FileExists(pattern)) throw ebank::TException(formtext::kPatternMissing);
    ebank::Ini skins;
    if (!gCryptIntf->DecryptIni(skins, pattern, ConfigPassword(), filecrypt::kAlgorithm, filecrypt::kFlag)) {
        throw ebank::TException(std::string(formtext::kPatternUnreadable) + " " + pattern);
    }
    gPubInfoIntf->SetIni("PATTERN_DATA", skins);
}

void TfrmQnMain::ShowProgramIcon() {
    const QPixmap icon = SkinPicture("appicon.svg", QSize(kIconSide, kIconSide));
    // SkinPicture gives a null pixmap when there is no usable picture; setting that would blank
    // the tray icon.
    if (icon.isNull()) return;  // the standard icon stays
    m_trayIcon->setIcon(icon);
    setWindowIcon(icon);
}

void TfrmQnMain::ShowSettingsWarnings() {
    for (const char* warning : settingsWarnings_) ShowWarningMessage(warning);
    settingsWarnings_.clear();
}

void TfrmQnMain::LoadConfig() {
    const LoadedSettings settings = services_.LoadConfig();
    settingsWarnings_.clear();
    // The list holds plain pointers, which is enough because the texts are constants that live as
    // long as the program.
    if (settings.tlsFilesMissing) settingsWarnings_.push_back(formtext::kTlsFilesMissing);
    if (settings.tlsKeyReadableByOthers) settingsWarnings_.push_back(formtext::kTlsKeyReadableByOthers);
    // At start-up the warning box has no skin before the environment is set.
    if (environmentSet_) ShowSettingsWarnings();
    // Zero means no keep-alive: the places that start the timer test this value first.
    keepAliveMinutes_ = settings.keepAliveMinutes;
    m_timerKeepLive->setInterval(TimerInterval(settings.KeepAliveIntervalMs()));
}

void TfrmQnMain::TellListenerNotStarted(std::string reason) {
    listenerNotStarted_ = true;
    // Each line break character becomes a blank, so the record stays on one line: "a\r\nb" turns
    // into "a", two blanks, "b". The parameter is taken by value for this.
    std::replace_if(reason.begin(), reason.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    Log(formtext::kLogListenerNotStarted, reason);
    std::fprintf(stderr, "QnServer: %s %s\n", formtext::kLogListenerNotStarted, reason.c_str());
}

bool TfrmQnMain::CheckPortFree(int port) {
    if (services_.PortIsFree(port)) return true;
    ShowWarningMessage(WithPort(Translate("UI60080"), port));
    return false;
}

bool TfrmQnMain::CheckCloudCertFiles() {
    if (CloudCertificatePresent(services_.ProgramFolder())) return true;
    ShowWarningMessage(formtext::kDownloadCertificateFirst);
    // The answer stays false even if the operator fetches a certificate in this window; the
    // sign-on has to be started again.
    windows_.CertManage(this);
    return false;
}

void TfrmQnMain::SetLoginMenuState(bool loggedIn) {
    // EnterSignedOffState relies on this flag, so a change of state has to go through here and not
    // through the menu items alone.
    signedOn_ = loggedIn;
    m_miSetConfig->setEnabled(!loggedIn);
    m_miUserLogin->setEnabled(!loggedIn);
    m_miCertMgr->setEnabled(!loggedIn);
    m_miChangePin->setEnabled(loggedIn);
    if (keepAliveMinutes_ != 0) {
        if (loggedIn) {
            m_timerKeepLive->start();
        } else {
            m_timerKeepLive->stop();
        }
    }
}

void TfrmQnMain::ShowLoginStatus() {
    m_spStatus->setText(Translate(QStringLiteral("UI60042")));
    m_spLoginTime->setText(clock_().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void TfrmQnMain::NoticeListenerLogin() {
    // May be called on a connection thread, while labels and timers belong to the window's thread,
    // so the work is queued. With the window as context, Qt drops a call still waiting when the
    // window is destroyed.
    QMetaObject::invokeMethod(
        this,
        [this] {
            RunGuarded([this] {
                ShowLoginStatus();
                if (keepAliveMinutes_ != 0) m_timerKeepLive->start();
            });
        },
        Qt::QueuedConnection);
}

void TfrmQnMain::NoticeSessionEnded(const std::string& reason) {
    // The outer lambda owns a copy of the reason; the inner one may refer to it because it runs
    // within the outer call.
    QMetaObject::invokeMethod(
        this, [this, reason] { RunGuarded([this, &reason] { EnterSignedOffState(reason); }); }, Qt::QueuedConnection);
}

void TfrmQnMain::ShowLogNotice(LogNotice notice, const std::string& detail) {
    // The failing-lines text is the default, so a kind of notice not named below would show it
    // too.
    const char* text = formtext::kLogLinesFailing;
    if (notice == LogNotice::kLinesWrittenAgain) text = formtext::kLogLinesWrittenAgain;
    if (notice == LogNotice::kFolderOpenToOthers) text = formtext::kLogFolderOpenToOthers;
    const QString shown = QString::fromUtf8(text) + QString::fromStdString(detail);
    m_spLogNotice->setText(shown);
    m_spLogNotice->show();
    if (TrayAvailable() && m_trayIcon->isVisible()) {
        m_trayIcon->showMessage(windowTitle(), shown, QSystemTrayIcon::Warning);
    }
}

QString TfrmQnMain::LogNoticeText() const { return m_spLogNotice->text(); }

void TfrmQnMain::EnterSignedOffState(const std::string& reason) {
    // Several threads or requests can report the same end of a session; only the first report gets
    // past this line, so the operator is told once.
    if (!signedOn_) return;
    Log(formtext::kLogSignedOff, reason);
    // If the session ends within the second after sign-on, this timer would otherwise still start
    // the key watch and send the window to the tray.
    m_timeLogin->stop();
    m_Detecter->set_MonitorUsbkey(0);
    // Clears signedOn_ before the dialog opens, so a further report that arrives while it is open
    // is ignored.
    SetLoginMenuState(false);
    m_spStatus->setText(Translate(QStringLiteral("UI60041")));
    m_spLoginTime->clear();
    TellOperatorSignedOff(reason);
}

void TfrmQnMain::ShowListenerState() {
    // An empty label stands for a running listener, and TrayTip reads the label that way. The
    // label therefore has to be set before the tip.
    m_spListener->setText(services_.ListenerActive() ? QString() : QString::fromUtf8(formtext::kListenerOff));
    m_trayIcon->setToolTip(TrayTip());
}

QString TfrmQnMain::TrayTip() const {
    if (m_spListener->text().isEmpty()) return m_spStatus->text();
    return m_spStatus->text() + QLatin1Char('\n') + m_spListener->text();
}

void TfrmQnMain::TellOperatorSignedOff(const std::string& reason) {
    m_trayIcon->setToolTip(TrayTip());
    const std::string detail = reason.empty() ? std::string() : ErrorTextOf(reason);
    std::string message = formtext::kSessionEndedSignOnAgain;
    // The bank's reason adds one more line; with an empty reason the fixed sentence stands alone.
    if (!detail.empty()) message += "\n" + MainErrorLine(OperatorErrorText(detail));
    if (TrayAvailable() && m_trayIcon->isVisible() && !isVisible()) {
        // In the tray the balloon is seen first; the dialog then waits for the operator.
        m_trayIcon->showMessage(windowTitle(), QString::fromStdString(message), QSystemTrayIcon::Warning);
    } else {
        // Without a tray icon in use, or with the window already open, the window is brought to
        // the front and the icon is no longer needed.
        ShowFromTray();
        m_trayIcon->hide();
    }
    if (!detail.empty()) Log("错误信息:", detail);
    ShowErrorMsg(message, detail.empty() ? message : OperatorErrorText(detail), this);
}

// --- menus -----------------------------------------------------------------------

void TfrmQnMain::m_miUserLoginClick() {
    RunGuarded([this] { UserLogin(); });
}

void TfrmQnMain::UserLogin() {
    if (!CheckCloudCertFiles()) return;
    // Makes up for a listener that did not start with the program. If the start fails again, the
    // exception leaves for RunGuarded and no login is tried.
    if (!services_.ListenerActive()) {
        if (!CheckPortFree(services_.ListenerPort())) return;
        services_.ActivateListener();
        ShowListenerState();
    }
    const TQnMainWindows::LoginOutcome login = windows_.UserLogin(this);
    if (!login.ok) return;

    // "1" means that the password has to be changed first. After a successful change the client
    // closes, since the operator must sign on anew.
    if (StoreValue("NEEDUPDATEPASSWD") == "1" && windows_.ChangePassword(this)) {
        askOnClose_ = false;
        close();
        return;
    }
    // Read again because the password window ran in between. If it is still "1", the change was
    // not made, and the else branch gives the fresh session back with the menus left signed off.
    if (StoreValue("NEEDUPDATEPASSWD") != "1") {
        SetLoginMenuState(true);
        m_spStatus->setText(Translate(QStringLiteral("UI60042")));
        Log(formtext::kLogSignedOn, "");
        m_timeLogin->start();
        if (login.updateFlag) {
            // These two codes can renew online, so the certificate window is offered; with any
            // other code the operator is only told to replace the certificate.
            if (gCspCode == "1" || gCspCode == "2") {
                if (AskQuestion(formtext::kCertificateUpdateOnline)) windows_.CertManage(this);
            } else {
                ShowWarningMessage(formtext::kCertificateReplace);
            }
        }
    } else {
        services_.Logout();
        services_.ReleaseCom();
    }
}

void TfrmQnMain::m_miSetConfigClick() {
    // Taken before the settings window opens, because that window may stop the listener.
    const bool wasActive = services_.ListenerActive();
    RunGuarded([this, wasActive] {
        if (!windows_.SystemInfo(this)) {
            // The window stops the listener to test a port; a cancel after a
            // refused OK gives it back as it was.
            if (wasActive && !services_.ListenerActive()) services_.ActivateListener();
            return;
        }
        // The order matters: LoadConfig hands port and protocol to a stopped listener, and the
        // start after it then uses them.
        services_.DeactivateListener();
        LoadConfig();
        services_.ActivateListener();
    });
    // Stands outside the guarded part, so label and tray tip also follow a start that failed.
    ShowListenerState();
}

void TfrmQnMain::m_miChangePinClick() {
    RunGuarded([this] {
        ShowWarningMessage(formtext::kSignOnAgainAfterChange);
        if (!windows_.ChangePassword(this)) return;
        // Reached only after a successful change; a cancelled one leaves the client running and
        // signed on.
        askOnClose_ = false;
        close();
    });
}

void TfrmQnMain::m_miCheckNetInfoClick() {
    RunGuarded([this] { windows_.NetInfo(this); });
}

void TfrmQnMain::m_miCertMgrClick() {
    RunGuarded([this] { windows_.CertManage(this); });
}

void TfrmQnMain::m_actHelpaboutExecute() {
    RunGuarded([this] { windows_.About(this); });
}

void TfrmQnMain::m_actSystemExitExecute() { close(); }

void TfrmQnMain::m_pExitClick() { close(); }

void TfrmQnMain::OpenWebSetting(const char* key) {
    const std::string link = gPubInfoIntf->GetIniValue("SYSCONFIG_DATA", "APPLICATION.WEBSITE", key);
    // A link that is not configured makes the menu item do nothing.
    if (link.empty()) return;
    // fromUserInput also accepts an address written without a scheme and completes it.
    OpenLink(QUrl::fromUserInput(QString::fromStdString(link)));
}

void TfrmQnMain::OpenLink(const QUrl& link) {
    if (QDesktopServices::openUrl(link)) return;
    Log(formtext::kLinkNotOpened, link.toString().toStdString());
    ShowWarningMessage(std::string(formtext::kLinkNotOpened) + "\r\n" + link.toString().toStdString(), this);
}

void TfrmQnMain::m_actHelpHomepageExecute() {
    RunGuarded([this] { OpenWebSetting("WebHomepage"); });
}

void TfrmQnMain::m_actHelpOnlineExecute() {
    RunGuarded([this] { OpenWebSetting("WebOnlineSupport"); });
}

void TfrmQnMain::m_actHelpmailExecute() {
    RunGuarded([this] {
        const std::string mail = gPubInfoIntf->GetIniValue("SYSCONFIG_DATA", "APPLICATION.WEBSITE", "SupportMail");
        const std::string link = "mailto:" + mail + "?Subject=" + Translate("UI12067") +
                                 "&body=" + Translate("UI12068");
        // Tolerant parsing encodes characters such as blanks in the translated texts. An "&" or
        // "#" in them would be read as part of the link's syntax, so the texts must do without.
        OpenLink(QUrl(QString::fromStdString(link), QUrl::TolerantMode));
    });
}

// --- timers, tray and the USB key -------------------------------------------------

void TfrmQnMain::m_timerKeepLiveTimer() {
    // The answer is not used: the query itself is the sign of life, and it logs in again where the
    // bank asks for that. The end of a session reaches the window through NoticeSessionEnded.
    RunGuarded([this] { services_.QueryLoginStatus(); });
}

void TfrmQnMain::m_timeRestoreTimer() {
    // With one tick a minute, 00:00 to 00:59 passes and 01:00 returns. Each pass shows and hides
    // the window once and leaves it where it was: in the tray if the icon was visible, otherwise
    // open.
    if (clock_().time().hour() != 0) return;
    if (m_trayIcon->isVisible()) {
        ShowFromTray();
        m_trayIcon->hide();
        MinimizeToTray();
    } else {
        MinimizeToTray();
        ShowFromTray();
        m_trayIcon->hide();
    }
}

void TfrmQnMain::m_timeLoginTimer() {
    // QTimer repeats by default; stopping it here makes this a single delayed step after sign-on.
    m_timeLogin->stop();
    // The detector gets the files to watch before the watch is switched on.
    m_Detecter->SetWatchedPaths(CloudCertificateWatchedFiles(services_.ProgramFolder()));
    m_Detecter->set_MonitorUsbkey(1);
    m_Detecter->set_TimerFrequency(kKeyPollMs);
    MinimizeToTray();
}

void TfrmQnMain::m_trayIconDblClick() {
    ShowFromTray();
    m_trayIcon->hide();
}

// Minimises nothing despite its name: it only refreshes the tip, for both ways MinimizeToTray can
// go.
void TfrmQnMain::m_BusinessSkinFormMinimizeToTray() { m_trayIcon->setToolTip(TrayTip()); }

void TfrmQnMain::MinimizeToTray() {
    if (!TrayAvailable()) {
        // No notification area to come back from: the window stays on the
        // task bar, minimised.
        if (!isMinimized()) showMinimized();
        m_BusinessSkinFormMinimizeToTray();
        return;
    }
    // A hidden window has no task bar entry, so the icon is the way back to it; that is why this
    // part is reached only where a tray exists.
    hide();
    m_trayIcon->show();
    m_BusinessSkinFormMinimizeToTray();
}

void TfrmQnMain::ShowFromTray() {
    // Undoes both hiding and minimising; the two calls after it bring the window to the front with
    // the focus.
    showNormal();
    raise();
    activateWindow();
}

void TfrmQnMain::changeEvent(QEvent* event) {
    TBaseForm::changeEvent(event);
    // Minimising goes to the tray, where there is one, once the window
    // system settled.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && TrayAvailable()) {
        QMetaObject::invokeMethod(this, &TfrmQnMain::MinimizeToTray, Qt::QueuedConnection);
    }
}

void TfrmQnMain::CloseWithoutQuestion() {
    Log(formtext::kLogEndRequested, "");
    askOnClose_ = false;
    close();
}

void TfrmQnMain::m_DetecterPullOut() {
    Log(formtext::kLogKeyPulledOut, "Begin");
    askOnClose_ = false;
    // FormClose and its TearDown run inside this call, so the records of the shutdown lie between
    // "Begin" and "End".
    close();
    Log(formtext::kLogKeyPulledOut, "End");
}

// --- closing -----------------------------------------------------------------------

void TfrmQnMain::FormClose(TCloseAction& action) {
    // The question is asked only while askOnClose_ is set. A "no" cancels the close before
    // anything is taken down, so the client goes on as before.
    if (askOnClose_ && !AskQuestion(Translate("UI60051"))) {
        action = TCloseAction::None;
        return;
    }
    TearDown(true);
}

void TfrmQnMain::TearDown(bool logout) {
    if (tornDown_) return;
    // Set at the start, not at the end, so that a call arriving while the steps below run, or
    // later from the destructor, does not repeat them.
    tornDown_ = true;
    // Nothing may fire into the objects that go now, and no request may
    // reach them: the listener stops first.
    m_timerKeepLive->stop();
    m_timeRestore->stop();
    m_timeLogin->stop();
    m_Detecter->set_MonitorUsbkey(0);
    m_trayIcon->hide();
    // Steps that may throw are guarded one by one, so a failure in one does not keep the next from
    // running.
    RunGuarded([this] { services_.DeactivateListener(); });
    if (logout) {
        try {
            // Has to come before the core library and the wrappers are released.
            services_.Logout();
        } catch (...) {
            // The close goes on whatever the core answers.
        }
    }
    if (componentsMade_) RunGuarded([this] { FreeComponentIntfs(); });
    RunGuarded([this] { services_.ReleaseCoreLibrary(); });
    if (comInitialized_) platform::ComUninitialize();
    comInitialized_ = false;
    try {
        services_.ShutdownUsbKey();
    } catch (...) {
        // As the close ignores it.
    }
    // Comes after the other service calls, because they work through the objects deleted here.
    RunGuarded([this] { services_.DeleteSharedObjects(); });
    // Another window may have become the main one by now; it is left in place. With none set, log
    // notices still queued are dropped.
    if (MainForm() == this) SetMainForm(nullptr);
}
