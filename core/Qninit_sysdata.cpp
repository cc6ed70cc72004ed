// The fourth loader: the configuration, error and language files of the
// system-data folder, with the folder row and the language code they need.

#include "core/Qninit.h"

#include "core/Qnconfig.h"
#include "core/Qninit_support.h"
#include "core/Qnutils.h"
#include "intf/Pubinfointf.h"

namespace {

using qninit::EncryptedFile;
using qninit::MessageKind;

constexpr char kEnvironment[] = "ENVIRONMENT";
// Length of the code prefix that names a section of the error data: "ED12044" goes under "ED12".
constexpr std::size_t kCodePrefixLength = 4;

}  // namespace

// The row is replaced by an empty one before its three fields are set. The other loaders take
// their folders from here, so this runs before any file is read.
void SetEnvironmentPaths() {
    const std::string folder = GetModulePath();
    const PubInfoIntf& store = ConfigStore();
    store.SetRow(kEnvironment, ebank::Row());
    store.SetField(kEnvironment, ebank::Field("ENV.MAINDIR", folder));
    store.SetField(kEnvironment, ebank::Field("ENV.SYSDATA", folder + "/../SysData/"));
    store.SetField(kEnvironment, ebank::Field("ENV.SYSPROP", folder + "/../SysProp/"));
}

bool CInit::LoadSysData(std::string& code, std::string& message, bool& ok) {
    SetEnvironmentPaths();
    const PubInfoIntf& store = ConfigStore();
    const std::string folder = qninit::EnvironmentFolder("ENV.SYSDATA");
    // Starts empty so that the first read fetches the password; the lambda captures it by
    // reference and the later two reads reuse it.
    std::string password;
    // Each file goes into a document of its own, so a file that does not
    // decrypt can never be stored with another file's content.
    const auto read = [&](const char* name, const char* missingCode, const char* unreadableCode, ebank::Ini& into) {
        // The messages are fixed because LoadAll runs this loader before LoadError. The same
        // folder holds the files and the password.
        const EncryptedFile file{folder, name, missingCode, unreadableCode, MessageKind::Fixed};
        return qninit::ReadEncryptedFile(file, folder, password, into, code, message, ok);
    };

    ebank::Ini sysConfig;
    if (!read("SYSCONFIG.XML", "ED12044", "ED12061", sysConfig)) return false;
    // Must be stored before the error texts are built: GetLanguageCode reads the language from
    // this stored document, not from the local one.
    store.SetIni("SYSCONFIG_DATA", sysConfig);

    ebank::Ini errorTexts;
    if (!read("ERRORDATAB.XML", "ED12042", "ED12062", errorTexts)) return false;
    ebank::Ini errorData;
    BuildErrorData(errorTexts, errorData, GetLanguageCode());
    store.SetIni("ERROR_DATA", errorData);

    ebank::Ini languageTexts;
    if (!read("LANGUAGEDATAB.XML", "ED12043", "ED12063", languageTexts)) return false;
    store.SetIni("LANGUAGE_DATA", languageTexts);
    return true;
}

// The result doubles as a field name in BuildErrorData, so an unrecognized setting is looked up
// there under its own text.
std::string CInit::GetLanguageCode() {
    const std::string language = ConfigStore().GetIniValue("SYSCONFIG_DATA", "APPLICATION.LANG", "Language");
    if (language == "Simplified Chinese") return "GBK";
    if (language == "Traditional Chinese") return "BIG5";
    if (language == "English") return "ENG";
    return language;
}

void BuildErrorData(const ebank::Ini& source, ebank::Ini& target, const std::string& language) {
    for (const std::string& name : source.GetSectionNames()) {
        ebank::Row section = source.GetSection(name);
        // With language "ENG", section "ED12044" gives its "ENG" value to field "ED12044" of
        // target section "ED12", next to the other "ED12" codes. A name shorter than four
        // characters is used whole, since substr stops at the end.
        target.SetField(name.substr(0, kCodePrefixLength), ebank::Field(name, section.GetValue(language)));
    }
}
