/*
 * Reads and changes the system configuration in the store and writes it to an encrypted file.
 * SetConfigItem fetches the settings, changes one key and puts them back; SaveSysConfig fetches
 * them afresh, so a change must be in the store before the save. Store and cipher are reached
 * through ConfigStore and ConfigCipher, which throw while their wrapper is null.
 */
#include "core/Qnconfig.h"

#include <array>

#include "ebank/exception.h"
#include "ebank/ini.h"
#include "intf/Cryptintf.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnutil_globals.h"

namespace {

constexpr char kSysConfig[] = "SYSCONFIG_DATA";
constexpr char kSysConfigFile[] = "SYSCONFIG.XML";
constexpr char kRefusedKey[] = "ED11404";

struct ConfigItem {
    const char* key;
    const char* section;
};

// The settings QnGetConfig shows, in the order of the reply.
constexpr std::array<ConfigItem, 6> kShownItems = {{
    {"Language", "APPLICATION.LANG"},
    {"Proxy", "APPLICATION.PROXY"},
    {"HOST0", "APPLICATION.COMM"},
    {"APPSERVER", "APPLICATION.COMM"},
    {"CertLogin", "User"},
    {"LogFlag", "APPLICATION.COMM"},
}};

// The settings QnSetConfig may change; "CertLogin" is shown but never changed.
const char* WritableSection(const std::string& key) {
    // Names match exactly, case included. A key added to kShownItems stays read-only until it is
    // listed here too.
    if (key == "Language") return "APPLICATION.LANG";
    if (key == "Proxy") return "APPLICATION.PROXY";
    if (key == "HOST0" || key == "APPSERVER" || key == "LogFlag") return "APPLICATION.COMM";
    return nullptr;
}

}  // namespace

const PubInfoIntf& ConfigStore() {
    if (gPubInfoIntf == nullptr) throw ebank::TException("CF15001");
    return *gPubInfoIntf;
}

const CryptIntf& ConfigCipher() {
    if (gCryptIntf == nullptr) throw ebank::TException("CF22001");
    return *gCryptIntf;
}

void GetConfigItems(ebank::EBStream& reply) {
    const ebank::Ini ini = ConfigStore().GetIni(kSysConfig);
    for (const ConfigItem& item : kShownItems) {
        ebank::Field field = ini.GetField(item.section, item.key);
        // An absent key comes back as a field without a name, which no reply can carry.
        if (field.GetName().empty()) field = ebank::Field(item.key, "");
        reply.AddField(field);
    }
}

void ApplyConfig(const ebank::EBStream& request) {
    // There is no rollback: for APPSERVER, CertLogin and Proxy, the first is changed, CertLogin is
    // refused and Proxy is not reached. Saving after the loop writes the file once per request.
    for (const auto& [name, field] : request.GetFields()) SetConfigItem(name, field.GetValue());
    SaveSysConfig();
}

void SetConfigItem(const std::string& key, const std::string& value) {
    const char* section = WritableSection(key);
    if (section == nullptr) throw ebank::TException(kRefusedKey);
    const PubInfoIntf& store = ConfigStore();
    ebank::Ini ini = store.GetIni(kSysConfig);
    ini.SetValue(section, key, value);
    store.SetIni(kSysConfig, ini);
}

void SaveSysConfig() {
    const PubInfoIntf& store = ConfigStore();
    ebank::Ini ini = store.GetIni(kSysConfig);
    // File names are appended directly, so this text must end with its separator.
    const std::string folder = store.GetField("ENVIRONMENT", "ENV.SYSDATA").GetValue();
    // Set before ToString so that the text is produced under it; this local Ini is not put back in
    // the store.
    ini.SetEncoding("GBK");
    const std::string text = ini.ToString();
    std::string password;
    try {
        password = RequireConfigPassword(folder);
    } catch (const ebank::TException& unreadable) {
        // Keeps the password's failure inside the new one, so both codes can be reported.
        throw ebank::TException(kConfigNotSaved, unreadable);
    }
    // A lost write must not pass for a saved change.
    if (!ConfigCipher().EncryptFile(folder + kSysConfigFile, password, text, kConfigAlgorithm, kConfigFlag)) {
        throw ebank::TException(kConfigNotSaved);
    }
}
