/*
 * Wraps three modal dialogs in plain functions, so a caller gets a result value without using the
 * dialog classes.
 */
#include "server/forms/Qnsignonwindows.h"

#include "server/forms/Qncertmanage.h"
#include "server/forms/Qnchangepwd.h"
#include "server/forms/Qnuserlogin.h"

TQnMainWindows::LoginOutcome ShowUserLogin(QWidget* owner, TUsbKeyHelper* usbKeyHelper) {
    TfrmUserLogin window(owner, usbKeyHelper);
    TQnMainWindows::LoginOutcome outcome;
    outcome.ok = window.exec() == QDialog::Accepted;
    // Read while the window still exists; a cancelled sign-on reports no update whatever the
    // window's flag holds.
    outcome.updateFlag = outcome.ok && window.m_updateFlag != 0;
    return outcome;
}

bool ShowChangePassword(QWidget* owner) {
    TfrmChangePassword window(owner);
    return window.exec() == QDialog::Accepted;
}

void ShowCertManage(QWidget* owner) {
    TCertManageForm window(owner);
    window.exec();
}
