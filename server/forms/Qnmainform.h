#pragma once
// TfrmQnMain: the main window. It starts everything (log folder, core
// library, component wrappers, crypto library, settings, environment
// entries of the store, listener), carries the menus, the status panels,
// the tray icon, three timers and the USB-key monitor, and tears everything
// down in order when it closes. The program ends when it has closed
// (its finished() signal).

#include <QDateTime>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "intf/Qnlog.h"
#include "platform/module_loader.h"
#include "server/forms/Qnbaseform.h"
#include "server/forms/Qnmainservices.h"

namespace Ui {
class frmQnMain;
}
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QSystemTrayIcon;
class QTimer;
class TDetecter;

class QUrl;

class TfrmQnMain : public TBaseForm {
    Q_OBJECT

public:
    TfrmQnMain(TQnMainServices& services, TQnMainWindows& windows, QWidget* parent = nullptr);
    ~TfrmQnMain() override;

    // The start-up, in order. False when the program must end; the failure
    // has been shown.
    bool FormCreate();

    void CreateComponentIntfs(platform::ModuleHandle storeModule);
    void FreeComponentIntfs();
    void SetupEnvironment();
    // True when the port is free; otherwise warns "UI60080" with the port.
    bool CheckPortFree(int port);
    // Whether the start-up could not start the listener.
    bool ListenerNotStarted() const { return listenerNotStarted_; }
    // A listener that cannot start ends the start-up (FormCreate false)
    // instead of warning at the window; for a program no one sees.
    void EndWithoutListener(bool end = true) { endWithoutListener_ = end; }
    // True when both cloud-certificate files exist; otherwise warns and
    // opens the certificate window.
    bool CheckCloudCertFiles();
    void SetLoginMenuState(bool loggedIn);
    void ShowLoginStatus();
    // The listener's state in the status bar and the tray icon's tooltip.
    void ShowListenerState();
    // Settings into the shared objects, the listener and the keep-alive timer.
    void LoadConfig();

    // Thread-safe: a request of the listener left an operator signed on.
    void NoticeListenerLogin();
    // Thread-safe: the bank no longer holds the operator's session (the
    // failure that showed it, "" for a logout).
    void NoticeSessionEnded(const std::string& reason);
    // Shows what the logger tells (on this window's thread).
    void ShowLogNotice(LogNotice notice, const std::string& detail);
    QString LogNoticeText() const;
    // The not-signed-on state after a session the bank ended, and the
    // operator told; nothing when the window shows nobody signed on.
    void EnterSignedOffState(const std::string& reason);
    // An end the system asked for: the close sequence without the question.
    void CloseWithoutQuestion();
    bool SignedOn() const { return signedOn_; }

    bool AskOnClose() const { return askOnClose_; }
    int KeepAliveMinutes() const { return keepAliveMinutes_; }
    // The local clock of the timers and the login time; tests replace it.
    void SetClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    QMenuBar* m_mainmenubar;
    QLabel* m_imgMain;
    QLabel* m_spStatus;
    QLabel* m_spLoginTime;
    QLabel* m_spLogNotice;
    // Empty while the listener runs; says so when it is off, since the
    // company's software can then not reach the bank.
    QLabel* m_spListener;
    QMenu* m_miSystem;
    QAction* m_miUserLogin;
    QAction* m_miSetConfig;
    QAction* m_miChangePin;
    QAction* m_miCheckNetInfo;
    QAction* m_miCertMgr;
    QAction* m_miExit;
    QMenu* m_miHelp;
    QAction* m_miHelpHomePage;
    QAction* m_miHelpOnline;
    QAction* m_miHelpMail;
    QAction* m_miHelpAbout;
    QSystemTrayIcon* m_trayIcon;
    QMenu* m_pmTray;
    QAction* m_pExit;
    QTimer* m_timerKeepLive;
    QTimer* m_timeRestore;
    QTimer* m_timeLogin;
    TDetecter* m_Detecter;

public slots:
    void m_miUserLoginClick();
    void m_miSetConfigClick();
    void m_miChangePinClick();
    void m_miCheckNetInfoClick();
    void m_miCertMgrClick();
    void m_actSystemExitExecute();
    void m_actHelpHomepageExecute();
    void m_actHelpOnlineExecute();
    void m_actHelpmailExecute();
    void m_actHelpaboutExecute();
    void m_pExitClick();
    void m_timerKeepLiveTimer();
    void m_timeRestoreTimer();
    void m_timeLoginTimer();
    void m_trayIconDblClick();
    void m_BusinessSkinFormMinimizeToTray();
    void m_DetecterPullOut();

    // The window into the tray (hidden, tray icon shown) and back.
    void MinimizeToTray();
    void ShowFromTray();

protected:
    void SetCaptions() override;
    void BeforeShow1() override {}
    void BeforeShow2() override {}
    void AfterShow() override;
    void FormClose(TCloseAction& action) override;
    void changeEvent(QEvent* event) override;
    // Escape does not close the main window.
    void reject() override {}

private:
    // Into the log and onto standard error; the window's warning is shown
    // beside it.
    void TellListenerNotStarted(std::string reason);
    bool listenerNotStarted_ = false;
    // The warnings of the loaded settings, shown once the environment is set.
    void ShowSettingsWarnings();
    std::vector<const char*> settingsWarnings_;
    bool environmentSet_ = false;
    bool endWithoutListener_ = false;
    void UserLogin();
    void OpenWebSetting(const char* key);
    // Opens the link; a link that cannot be opened is told to the operator.
    void OpenLink(const QUrl& link);
    // The tray icon's tooltip: the status, and the listener when it is off.
    QString TrayTip() const;
    // The program's icon of the skin folder on the window and the tray icon.
    void ShowProgramIcon();
    void TearDown(bool logout);
    // A tray message where there is a notification area and the window is
    // in it; otherwise the window comes back.
    void TellOperatorSignedOff(const std::string& reason);

    TQnMainServices& services_;
    TQnMainWindows& windows_;
    std::unique_ptr<Ui::frmQnMain> ui_;
    std::function<QDateTime()> clock_;
    platform::ModuleHandle storeModule_ = nullptr;
    bool componentsMade_ = false;  // the wrappers are this window's to free
    bool askOnClose_ = true;
    bool signedOn_ = false;
    int keepAliveMinutes_ = 0;
    bool comInitialized_ = false;
    bool tornDown_ = false;
};
