#include "core/Qnconfig.h"

#include <algorithm>
#include <fstream>
#include <utility>

#include "ebank/exception.h"

namespace {

// More than any password line: a larger file is not a password file.
constexpr std::size_t kMaxPasswordFileBytes = 4096;

}  // namespace

bool ReadConfigPassword(const std::string& sysDataFolder, std::string& password) noexcept {
    try {
        std::ifstream in(sysDataFolder + kConfigPasswordFile, std::ios::binary);
        if (!in) return false;
        std::string text(kMaxPasswordFileBytes + 1, '\0');
        // A folder or a device in its place fails here, as a stream error or
        // as a thrown one.
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        if (in.bad()) return false;
        text.resize(static_cast<std::size_t>(in.gcount()));
        const std::size_t lineEnd = text.find_first_of("\r\n");
        if (lineEnd == std::string::npos && text.size() > kMaxPasswordFileBytes) return false;
        text.erase(std::min(lineEnd, text.size()));
        if (text.empty()) return false;
        password = std::move(text);
        return true;
    } catch (...) {
        return false;
    }
}

std::string RequireConfigPassword(const std::string& sysDataFolder) {
    std::string password;
    if (!ReadConfigPassword(sysDataFolder, password)) throw ebank::TException(kConfigPasswordUnreadable);
    return password;
}
