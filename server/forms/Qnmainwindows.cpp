#include "server/forms/Qnmainwindows.h"

#include "server/Qnserver_globals.h"
#include "server/forms/Qnaboutform.h"
#include "server/forms/Qnnetcheck.h"
#include "server/forms/Qnsetconfig.h"
#include "server/forms/Qnsignonwindows.h"

// Each window is made with the main window as its owner, shown modally and
// deleted before the call returns.

TQnMainWindows::LoginOutcome TQnMainWindowSet::UserLogin(QWidget* owner) {
    return ShowUserLogin(owner, services_.UsbKeyHelper());
}

bool TQnMainWindowSet::ChangePassword(QWidget* owner) { return ShowChangePassword(owner); }

void TQnMainWindowSet::CertManage(QWidget* owner) { ShowCertManage(owner); }

bool TQnMainWindowSet::SystemInfo(QWidget* owner) {
    TfrmQnSystemInfo window(owner, services_.Listener(), gQnCom);
    return window.exec() == QDialog::Accepted;
}

void TQnMainWindowSet::NetInfo(QWidget* owner) {
    TfrmQnNetInfo window(owner);
    window.exec();
}

void TQnMainWindowSet::About(QWidget* owner) {
    TFrmAbout window(owner);
    window.exec();
}
