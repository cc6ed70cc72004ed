/*
 * Turns one encrypted file into a parsed document and every reported failure into the loaders'
 * code, message and ok. Both ReadEncryptedFile overloads go through ReadInto, which checks the
 * file, obtains the password, decrypts, and leaves through Fail at the first step that does not
 * work. LoadRuleFiles sits on top and takes its two readers as callbacks, so it fixes only the
 * order of reading and storing. The configuration store and the cipher must exist before any
 * reading starts.
 */
#include "core/Qninit_support.h"

#include <cstdint>

#include "core/Qnconfig.h"
#include "core/Qnutils.h"
#include "intf/Cryptintf.h"
#include "intf/Errorintf.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnutil_globals.h"
#include "intf/Qnutil_values.h"

namespace qninit {

namespace {

constexpr std::uint8_t kLoaderTextFlag = 1;

// The two overloads differ only in the document type, which lets ReadInto call one name for both
// kinds.
bool Decrypt(const CryptIntf& cipher, ebank::Ini& into, const std::string& path, const std::string& password) {
    return cipher.DecryptIni(into, path, password, kConfigAlgorithm, kConfigFlag);
}

bool Decrypt(const CryptIntf& cipher, ebank::Iniplus& into, const std::string& path, const std::string& password) {
    return cipher.DecryptIniplus(into, path, password, kConfigAlgorithm, kConfigFlag);
}

// The existence check comes before the password, so an absent file reports its own code even when
// the password file cannot be read either.
template <typename Document>
bool ReadInto(const EncryptedFile& file, const std::string& sysDataFolder, std::string& password, Document& into,
              std::string& code, std::string& message, bool& ok) {
    const std::string path = file.folder + file.name;
    if (!FileExists(path)) {
        return Fail(code, message, ok, file.missingCode, Message(file.messages, file.missingCode, kFileNotFound, path));
    }
    // An empty password means "not read yet". The caller keeps the string across its files, so the
    // second file reuses what the first one fetched.
    if (password.empty() && !ReadConfigPassword(sysDataFolder, password)) {
        const std::string keyPath = sysDataFolder + kConfigPasswordFile;
        return Fail(code, message, ok, kConfigPasswordUnreadable,
                    Message(file.messages, kConfigPasswordUnreadable, kNoPassword, keyPath));
    }
    // Never an empty stand-in: a file that does not decrypt stops the start-up.
    if (!Decrypt(ConfigCipher(), into, path, password)) {
        return Fail(code, message, ok, file.unreadableCode,
                    Message(file.messages, file.unreadableCode, kNotDecrypted, path));
    }
    return true;
}

}  // namespace

std::string Message(MessageKind kind, const std::string& code, const char* fixedText, const std::string& path) {
    // Loaders that run before LoadError find the pointer null and get the fixed text with the
    // path.
    if (kind == MessageKind::ErrorText && gErrorIntf != nullptr && gErrorIntf->CanLookUp()) {
        return gErrorIntf->GetText(code, kLoaderTextFlag);
    }
    return fixedText + path;
}

bool Fail(std::string& code, std::string& message, bool& ok, const std::string& failureCode,
          const std::string& failureMessage) {
    code = failureCode;
    message = failureMessage;
    ok = false;
    return false;
}

bool ReadEncryptedFile(const EncryptedFile& file, const std::string& sysDataFolder, std::string& password,
                       ebank::Ini& into, std::string& code, std::string& message, bool& ok) {
    return ReadInto(file, sysDataFolder, password, into, code, message, ok);
}

bool ReadEncryptedFile(const EncryptedFile& file, const std::string& sysDataFolder, std::string& password,
                       ebank::Iniplus& into, std::string& code, std::string& message, bool& ok) {
    return ReadInto(file, sysDataFolder, password, into, code, message, ok);
}

bool LoadRuleFiles(const std::function<bool(ebank::Iniplus&)>& readRules,
                   const std::function<bool(ebank::Ini&)>& readLimits) {
    const PubInfoIntf& store = ConfigStore();
    ebank::Iniplus rules;
    // A failure here leaves both stored documents and the pool untouched; a failure of the limits
    // below comes after the new rules are already stored.
    if (!readRules(rules)) return false;
    store.SetIniplus("TRANSCFG", rules);
    ebank::Ini limits;
    if (!readLimits(limits)) return false;
    LoadFrqPool(limits);
    store.SetIni("TRANSFRQ", limits);
    return true;
}

// SetEnvironmentPaths must have filled the row first.
std::string EnvironmentFolder(const char* field) { return ConfigStore().GetField("ENVIRONMENT", field).GetValue(); }

}  // namespace qninit
