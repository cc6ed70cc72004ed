#pragma once
// The sign-on, password and certificate windows as the main window opens
// them: each is created with the main window as owner, shown modally and
// deleted before the call returns.

#include "server/forms/Qnmainservices.h"

class QWidget;
class TUsbKeyHelper;

// The sign-on window over the main window's USB-key object: OK and its
// update flag.
TQnMainWindows::LoginOutcome ShowUserLogin(QWidget* owner, TUsbKeyHelper* usbKeyHelper);
// The password window; true when it ended with OK (the password was changed).
bool ShowChangePassword(QWidget* owner);
// The cloud-certificate window.
void ShowCertManage(QWidget* owner);
