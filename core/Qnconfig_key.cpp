#include "core/Qnconfig.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

bool ReadConfigPassword(const std::string& sysDataFolder, std::string& password) {
    std::ifstream in(sysDataFolder + kConfigPasswordFile, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    text.erase(std::min(text.find_first_of("\r\n"), text.size()));
    if (text.empty()) return false;
    password = std::move(text);
    return true;
}
