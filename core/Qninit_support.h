#pragma once
// Pieces the loaders of CInit share: the fixed messages, the two kinds of
// message a failure carries, and the reading of one encrypted file.

#include <functional>
#include <string>

#include "ebank/ini.h"
#include "ebank/iniplus.h"

namespace qninit {

inline constexpr const char* kFileNotFound = "Fatal error: file is not found. ";
inline constexpr const char* kLoadFailed = "Fatal error: load dll failed. ";
inline constexpr const char* kInitFailed = "Fatal error: Init dll failed. ";
inline constexpr const char* kNotDecrypted = "Fatal error: file cannot be decrypted. ";
inline constexpr const char* kNoPassword = "Fatal error: password file cannot be read. ";

// A fixed message is the fixed text followed by the path; an error text is
// the error-text component's text of the code (flag 1), without the path.
enum class MessageKind { Fixed, ErrorText };

// An error text falls back to the fixed message while the error-text wrapper
// cannot give texts (not made yet, or made without those entry points).
std::string Message(MessageKind kind, const std::string& code, const char* fixedText, const std::string& path);

// Sets the loader's result to a failure it reports itself; returns false.
bool Fail(std::string& code, std::string& message, bool& ok, const std::string& failureCode,
          const std::string& failureMessage);

// One encrypted configuration file and the codes of its failures.
struct EncryptedFile {
    std::string folder;         // ends with "/"
    const char* name;           // "SYSCONFIG.XML", ...
    const char* missingCode;    // no file at the path
    const char* unreadableCode; // the file does not decrypt
    MessageKind messages;
};

// Decrypts the file into its own document. A missing file, an unreadable
// password (read from the system-data folder once, into `password`) and a
// file that does not decrypt are failures the loader reports (false); a text
// that does not parse raises the document library's exception.
bool ReadEncryptedFile(const EncryptedFile& file, const std::string& sysDataFolder, std::string& password,
                       ebank::Ini& into, std::string& code, std::string& message, bool& ok);
bool ReadEncryptedFile(const EncryptedFile& file, const std::string& sysDataFolder, std::string& password,
                       ebank::Iniplus& into, std::string& code, std::string& message, bool& ok);

// The transaction rules and their call-frequency limits, at start-up and
// after a login: the rules are read and stored ("TRANSCFG"), then the limits
// read, the pool restarted from them and they stored ("TRANSFRQ"). A reader
// that gives false stops it there; what was stored before stays.
bool LoadRuleFiles(const std::function<bool(ebank::Iniplus&)>& readRules,
                   const std::function<bool(ebank::Ini&)>& readLimits);

// The value of a field of the store row "ENVIRONMENT".
std::string EnvironmentFolder(const char* field);

}  // namespace qninit
