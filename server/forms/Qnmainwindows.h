#pragma once
// TQnMainWindowSet: the modal windows the main window opens, each created,
// shown modally and deleted per call.

#include "server/forms/Qnmainservices.h"

class TQnMainWindowSet : public TQnMainWindows {
public:
    explicit TQnMainWindowSet(TQnMainServices& services) : services_(services) {}

    LoginOutcome UserLogin(QWidget* owner) override;
    bool ChangePassword(QWidget* owner) override;
    void CertManage(QWidget* owner) override;
    bool SystemInfo(QWidget* owner) override;
    void NetInfo(QWidget* owner) override;
    void About(QWidget* owner) override;

private:
    TQnMainServices& services_;
};
