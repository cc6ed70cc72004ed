#include "server/forms/Qnwindowsupport.h"

#include "intf/Errorintf.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "server/Qncom.h"
#include "server/Qnserver_globals.h"
#include "server/forms/Qnmessages.h"

std::string ErrorTextOf(const std::string& codes) {
    // Falls back to the codes here and below, so a failed text lookup does not hide the failure
    // being reported.
    if (gErrorIntf == nullptr || !gErrorIntf->CanLookUp()) return codes;
    try {
        return gErrorIntf->GetErrorText(codes, 1);
    } catch (const ebank::TException&) {
        return codes;
    }
}

std::string ErrorTextOf(const ebank::TException& failure) { return ErrorTextOf(failure.Message("\r\n", false)); }

void ShowFailure(const ebank::TException& failure, QWidget* owner) { ShowErrorText(ErrorTextOf(failure), owner); }

TQnCom& QnCom() {
    if (gQnCom == nullptr) throw ebank::TException("ED11001");
    return *gQnCom;
}

bool StartBankChannel(const std::string& machineInfo) {
    Log("开始调用InitCom", "");
    try {
        QnCom().InitCom(machineInfo);
        return true;
    } catch (const ebank::TException& failure) {
        ReleaseChannel();
        ShowFailure(failure);
        return false;
    }
}

// Called from catch handlers, where a second exception would replace the failure that is still to
// be shown.
void ReleaseChannel() noexcept {
    if (gQnCom == nullptr) return;
    try {
        gQnCom->ReleaseCom();
    } catch (...) {
    }
}

SafeComIntf& SafeCom() {
    if (gSafeComIntf == nullptr) throw ebank::TException("ET16024");
    return *gSafeComIntf;
}

std::string SysConfigSetting(const std::string& section, const std::string& key) {
    if (gPubInfoIntf == nullptr) return std::string();
    try {
        return gPubInfoIntf->GetIniValue("SYSCONFIG_DATA", section, key);
    } catch (const ebank::TException&) {
        return std::string();
    }
}
