/*
 * Moves the configuration between the encrypted settings file and the process-wide globals.
 * LoadConfig fills those globals step by step, from the file first and the core second, and
 * returns what the listener and the keep-alive timer need. SaveSettingsFile writes from the same
 * globals, so a change has to be in them before it is called.
 */
#include "server/Qnsettings.h"

#include <filesystem>

#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "ebank/main/conversions.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"
#include "intf/Qnutil_values.h"
#include "server/Qncom.h"
#include "server/Qnencrypted_file.h"
#include "server/Qnlistener_settings.h"

namespace {

constexpr const char* kCoreSettings[] = {"Language", "Proxy", "HOST0", "APPSERVER", "CertLogin", "LogFlag"};

// The name set here is the one LoadConfig passes to GetList; if the two differ, a saved list is
// not found again.
ebank::List NamedList(const ebank::List& list, const char* name) {
    ebank::List named = list;
    named.SetAttribute("name", name);
    return named;
}

// "KeepLiveInterval" of the section "User" of the system configuration; ""
// when the store holds none.
std::string KeepAliveSetting() {
    if (gPubInfoIntf == nullptr) return std::string();
    try {
        return gPubInfoIntf->GetIniValue("SYSCONFIG_DATA", "User", "KeepLiveInterval");
    } catch (const ebank::TException&) {
        return std::string();
    }
}

}  // namespace

bool ReadableByOthers(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code failure;
    // The error_code form reports a failure without throwing, and links are followed to their
    // target. Mode 0640 gives true, 0600 gives false.
    const fs::file_status status = fs::status(path, failure);
    if (failure || !fs::exists(status)) return false;
    return (status.permissions() & (fs::perms::group_read | fs::perms::others_read)) != fs::perms::none;
}

int ListenerPortOf(const std::string& text) {
    // A text that is no number becomes 0 and falls out of range just as "65536" does, so both give
    // the default; "8443" stays 8443.
    const int port = WholeDecimal(text).value_or(0);
    return port < 1 || port > 65535 ? TQnListener::kDefaultPort : port;
}

LoadedSettings LoadConfig(TQnCom& com) {
    ebank::EBStream settings(ReadEncryptedFile(SysDataFolder() + kSettingsFileName));
    gSysCfgRow = settings.GetFieldsRow();
    gServerList = settings.GetList("Server");
    gWhiteList = settings.GetList("WhiteList");

    ebank::EBStream core(com.GetCoreConfig());
    // Built aside and assigned whole: a failure in this loop leaves gCoreConfigRow as it was,
    // although the three globals above are already new.
    ebank::Row coreRow;
    for (const char* name : kCoreSettings) coreRow.SetField(ebank::Field(name, core.GetValue(name)));
    gCoreConfigRow = coreRow;

    LoadedSettings loaded;
    loaded.port = ListenerPortOf(FieldOf(gSysCfgRow, "ListionPort"));
    if (FieldOf(gSysCfgRow, "ListionPtcl") == "HTTPS") {
        loaded.https = true;
        loaded.keyFile = FieldOf(gSysCfgRow, "KeyFile");
        loaded.crtFile = FieldOf(gSysCfgRow, "CrtFile");
        loaded.tlsFilesMissing = !FileExists(loaded.keyFile) || !FileExists(loaded.crtFile);
        loaded.tlsKeyReadableByOthers = ReadableByOthers(loaded.keyFile);
        if (loaded.tlsKeyReadableByOthers) {
            Log("listen warning", "the TLS key file " + loaded.keyFile +
                                      " is readable by its group or by others; allow only its owner (chmod 600)");
        }
    }
    gEnableWhiteList = FieldOf(gSysCfgRow, "EnableWhiteList") == "Y";
    com.SetVersion(FieldOf(gSysCfgRow, "DetailVersion"));
    PublishListenerSettings();

    const std::int32_t minutes = ebank::StringToLong(KeepAliveSetting());
    // A negative interval counts as off; 5 gives 300000 ms in KeepAliveIntervalMs.
    loaded.keepAliveMinutes = minutes > 0 ? minutes : 0;
    return loaded;
}

void SaveSettingsFile() {
    ebank::EBStream document;
    document.AddFields(gSysCfgRow);
    ebank::List servers = NamedList(gServerList, "Server");
    document.AddList(servers);
    ebank::List whiteList = NamedList(gWhiteList, "WhiteList");
    document.AddList(whiteList);
    SaveEncryptedFile(kSettingsFileName, document.ToString());
}
