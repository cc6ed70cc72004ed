/*
 * Reads and writes encrypted files with a password taken from the first line of a key file in the
 * system data folder. The password is read anew for each operation. SaveEncryptedFile puts its
 * file name into that folder, while ReadEncryptedFile takes a complete path.
 */
#include "server/Qnencrypted_file.h"

#include <algorithm>

#include "ebank/exception.h"
#include "ebank/main/file_io.h"
#include "intf/Cryptintf.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnutil_globals.h"

namespace {

constexpr const char* kPasswordFile = "qn.key";

[[noreturn]] void Fail(const char* code, const std::string& path) { throw ebank::TException(code + (" " + path)); }

}  // namespace

std::string SysDataFolder() {
    // Without the settings object the folder is empty, and names built on it are relative to the
    // working directory.
    if (gPubInfoIntf == nullptr) return std::string();
    std::string folder = gPubInfoIntf->GetField("ENVIRONMENT", "ENV.SYSDATA").GetValue();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string ConfigPassword() {
    const std::string path = SysDataFolder() + kPasswordFile;
    std::string text;
    if (!ebank::ReadFileToString(path, text, "rb")) Fail("ED10403", path);
    // Without a line break find_first_of gives npos, on which erase would throw; min turns it into
    // the text's length, so nothing is cut. "abc\r\n" becomes "abc".
    text.erase(std::min(text.find_first_of("\r\n"), text.size()));
    if (text.empty()) Fail("ED10403", path);
    return text;
}

void SaveEncryptedFile(const std::string& fileName, const std::string& text) {
    const std::string path = SysDataFolder() + fileName;
    const std::string password = ConfigPassword();
    // A missing crypto binding is reported with the same code as a failed write.
    const bool written = gCryptIntf != nullptr &&
                         gCryptIntf->EncryptFile(path, password, text, filecrypt::kAlgorithm, filecrypt::kFlag);
    if (!written) Fail("ED10402", path);
}

std::string ReadEncryptedFile(const std::string& path) {
    const std::string password = ConfigPassword();
    std::string text;
    const bool read = gCryptIntf != nullptr &&
                      gCryptIntf->DecryptFile(text, path, password, filecrypt::kAlgorithm, filecrypt::kFlag);
    if (!read) Fail("ED10401", path);
    return text;
}
