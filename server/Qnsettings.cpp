#include "server/Qnsettings.h"

#include <charconv>
#include <filesystem>

#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "ebank/main/conversions.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnutil_globals.h"
#include "server/Qncom.h"
#include "server/Qnencrypted_file.h"
#include "server/Qnlistener_settings.h"

namespace {

constexpr const char* kCoreSettings[] = {"Language", "Proxy", "HOST0", "APPSERVER", "CertLogin", "LogFlag"};

std::string SettingOf(const ebank::Row& row, const char* name) { return row.GetField(name).GetValue(); }

bool FileExists(const std::string& path) {
    std::error_code ignored;
    return !path.empty() && std::filesystem::is_regular_file(path, ignored);
}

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

int ListenerPortOf(const std::string& text) {
    int port = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, port);
    if (error != std::errc() || last != end || port < 1 || port > 65535) return TQnListener::kDefaultPort;
    return port;
}

LoadedSettings LoadConfig(TQnCom& com) {
    ebank::EBStream settings(ReadEncryptedFile(SysDataFolder() + kSettingsFileName));
    gSysCfgRow = settings.GetFieldsRow();
    gServerList = settings.GetList("Server");
    gWhiteList = settings.GetList("WhiteList");

    ebank::EBStream core(com.GetCoreConfig());
    ebank::Row coreRow;
    for (const char* name : kCoreSettings) coreRow.SetField(ebank::Field(name, core.GetValue(name)));
    gCoreConfigRow = coreRow;

    LoadedSettings loaded;
    loaded.port = ListenerPortOf(SettingOf(gSysCfgRow, "ListionPort"));
    if (SettingOf(gSysCfgRow, "ListionPtcl") == "HTTPS") {
        loaded.https = true;
        loaded.keyFile = SettingOf(gSysCfgRow, "KeyFile");
        loaded.crtFile = SettingOf(gSysCfgRow, "CrtFile");
        loaded.tlsFilesMissing = !FileExists(loaded.keyFile) || !FileExists(loaded.crtFile);
    }
    gEnableWhiteList = SettingOf(gSysCfgRow, "EnableWhiteList") == "Y";
    com.SetVersion(SettingOf(gSysCfgRow, "DetailVersion"));
    PublishListenerSettings();

    const std::int32_t minutes = ebank::StringToLong(KeepAliveSetting());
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
