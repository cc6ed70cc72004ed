#pragma once
// The core's system configuration: the store's "SYSCONFIG_DATA", read and
// changed through QnGetConfig and QnSetConfig and saved back to the encrypted
// "SYSCONFIG.XML" of the "ENV.SYSDATA" folder; the password and settings of
// every configuration file of the installation.

#include <cstdint>
#include <string>

#include "ebank/ebstream.h"

class CryptIntf;
class PubInfoIntf;

// Decryption settings of every configuration file.
inline constexpr std::int32_t kConfigAlgorithm = 4;
inline constexpr std::int32_t kConfigFlag = 1;

// The file beside the configuration files that holds their password.
inline constexpr const char* kConfigPasswordFile = "qn.key";

// "ED12066": the password file cannot be read or holds no password.
inline constexpr const char* kConfigPasswordUnreadable = "ED12066";
// "ED11405": the configuration could not be written back to its file.
inline constexpr const char* kConfigNotSaved = "ED11405";

// The password of the configuration files: the first line of "qn.key" in the
// system-data folder (a folder text ending with "/"). False when that file
// cannot be read (also a folder in its place) or its first line is empty.
// The password is never logged. Never throws.
bool ReadConfigPassword(const std::string& sysDataFolder, std::string& password) noexcept;
// The same password; TException "ED12066" when it cannot be read.
std::string RequireConfigPassword(const std::string& sysDataFolder);

// The core's store and file cipher; TException with the wrapper's binding code
// ("CF15001", "CF22001") when the start-up did not make the wrapper.
const PubInfoIntf& ConfigStore();
const CryptIntf& ConfigCipher();

// Adds "Language", "Proxy", "HOST0", "APPSERVER", "CertLogin" and "LogFlag",
// in that order; a key the configuration lacks is added under its own name
// with an empty value.
void GetConfigItems(ebank::EBStream& reply);
// Sets every top-level field of the request in name order, then saves. The
// first refused field stops it: the fields before it stay changed in the
// store and the file is not written.
void ApplyConfig(const ebank::EBStream& request);
// Changes one key of "SYSCONFIG_DATA" in the store; TException "ED11404" for
// a key that cannot be changed.
void SetConfigItem(const std::string& key, const std::string& value);
// Writes "SYSCONFIG_DATA" to its file, declared "GBK". TException "ED11405"
// (after the password's own code when that cannot be read) when the file was
// not written; the file then keeps its old content and the store the new one.
void SaveSysConfig();
