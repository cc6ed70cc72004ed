#pragma once
// Whole-file reads and folder listings for the data folder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace banksim {

// The largest data-folder file banksim reads (users, certificates, transaction
// tables, parameter files): a larger one is refused, not read.
inline constexpr std::size_t kMaxDataFileBytes = 16u * 1024 * 1024;

// False when the file cannot be read or holds more than maxBytes.
bool ReadWholeFile(const std::string& path, std::string& content, std::size_t maxBytes = SIZE_MAX);
// The names of the regular files in a folder that end in the suffix, sorted.
std::vector<std::string> FilesEndingIn(const std::string& folder, const std::string& suffix);

}  // namespace banksim
