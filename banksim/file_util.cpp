/*
 * Reads files in binary, byte for byte, and lists folder entries by bare name in a fixed order.
 */
#include "banksim/file_util.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace banksim {

bool ReadWholeFile(const std::string& path, std::string& content) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream buffer;
    buffer << file.rdbuf();
    // Content is replaced only after a good read. An empty file succeeds with empty content.
    if (file.bad()) return false;
    content = buffer.str();
    return true;
}

std::vector<std::string> FilesEndingIn(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened yields an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file(error)) continue;
        const std::string name = entry.path().filename().string();
        // The name must be longer than the suffix, so a file named just ".pem" does not match
        // ".pem".
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace banksim
