#pragma once
// Whole-file reads and folder listings for the data folder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace banksim {

// False when the file cannot be read or holds more than maxBytes.
bool ReadWholeFile(const std::string& path, std::string& content, std::size_t maxBytes = SIZE_MAX);
// The names of the regular files in a folder that end in the suffix, sorted.
std::vector<std::string> FilesEndingIn(const std::string& folder, const std::string& suffix);

}  // namespace banksim
