#include "banksim/file_util.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace banksim {

bool ReadWholeFile(const std::string& path, std::string& content, std::size_t maxBytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::string text;
    char chunk[65536];
    // Read in pieces, so a file that grows or lies about its size stays bounded.
    while (file.read(chunk, sizeof(chunk)) || file.gcount() > 0) {
        const auto got = static_cast<std::size_t>(file.gcount());
        if (got > maxBytes - text.size()) return false;
        text.append(chunk, got);
    }
    if (file.bad()) return false;
    content = std::move(text);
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
