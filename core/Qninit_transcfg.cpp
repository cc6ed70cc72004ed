// The last loader: the transaction rule files of the system-property folder,
// the call-frequency pool filled from their limits, and the login-status row.

#include "core/Qninit.h"

#include "core/Qnconfig.h"
#include "core/Qninit_support.h"
#include "ebank/iniplus.h"
#include "intf/Pubinfointf.h"

bool CInit::LoadTransConfig(std::string& code, std::string& message, bool& ok) {
    using qninit::EncryptedFile;
    using qninit::MessageKind;

    const PubInfoIntf& store = ConfigStore();
    const std::string folder = qninit::EnvironmentFolder("ENV.SYSPROP");
    const std::string passwordFolder = qninit::EnvironmentFolder("ENV.SYSDATA");
    std::string password;

    // A rule file that does not decrypt fails the start-up: an empty stand-in
    // would switch every rule or limit off.
    const EncryptedFile rulesFile{folder, "TRANSCFG.XML", "ED12056", "ED12064", MessageKind::ErrorText};
    const EncryptedFile limitsFile{folder, "TRANSFRQ.XML", "ED12057", "ED12065", MessageKind::ErrorText};
    const bool loaded = qninit::LoadRuleFiles(
        [&](ebank::Iniplus& rules) {
            return qninit::ReadEncryptedFile(rulesFile, passwordFolder, password, rules, code, message, ok);
        },
        [&](ebank::Ini& limits) {
            return qninit::ReadEncryptedFile(limitsFile, passwordFolder, password, limits, code, message, ok);
        });
    if (!loaded) return false;

    store.SetRow("ED_BASE", ebank::Row());
    store.SetField("ED_BASE", ebank::Field("QN_LOGIN_STATUS", "0"));
    return true;
}
