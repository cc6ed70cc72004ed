#include "server/forms/Qnmainwindows.h"

// The windows join this set as they are built; until then a menu opens
// nothing and reports no OK.

TQnMainWindows::LoginOutcome TQnMainWindowSet::UserLogin(QWidget* /*owner*/) { return {}; }

bool TQnMainWindowSet::ChangePassword(QWidget* /*owner*/) { return false; }

void TQnMainWindowSet::CertManage(QWidget* /*owner*/) {}

bool TQnMainWindowSet::SystemInfo(QWidget* /*owner*/) { return false; }

void TQnMainWindowSet::NetInfo(QWidget* /*owner*/) {}

void TQnMainWindowSet::About(QWidget* /*owner*/) {}
