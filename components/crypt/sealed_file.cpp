/*
 * Joins the sealing of text in memory to whole-file reads and writes.
 */
#include "components/crypt/sealed_file.h"

#include "ebank/main/file_io.h"

namespace filecrypt {

Outcome EncryptToFile(const std::string& path, std::string_view password, std::string_view plain) {
    std::string sealed;
    // Sealing is complete before the path is touched, so a failure here leaves an existing target
    // as it was.
    const Outcome sealing = Seal(password, plain, sealed);
    if (sealing != Outcome::Ok) return sealing;
    // A "w" mode writes beside the target and renames over it.
    return ebank::WriteStringToFile(path, sealed, "wb") ? Outcome::Ok : Outcome::Unwritable;
}

Outcome DecryptFromFile(const std::string& path, std::string_view password, std::string& plain) {
    // Cleared here because an unreadable file returns before Open, which would otherwise do it.
    plain.clear();
    std::string sealed;
    if (!ebank::ReadFileToString(path, sealed, "rb")) return Outcome::Unreadable;
    return Open(password, sealed, plain);
}

}  // namespace filecrypt
