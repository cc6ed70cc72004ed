#pragma once
// Whole-file reads and folder listings for the data folder.

#include <string>
#include <vector>

namespace banksim {

bool ReadWholeFile(const std::string& path, std::string& content);
// The names of the regular files in a folder that end in the suffix, sorted.
std::vector<std::string> FilesEndingIn(const std::string& folder, const std::string& suffix);

}  // namespace banksim
