/*
 * Builds the name-to-version row by walking one folder without descending, filtering entries by
 * type, name pattern and, for an empty extension, by what counts as a program. Versions come from
 * platform::FileVersionNote, and the two free functions report the system name and memory size.
 */
#include "server/Comfileattr.h"

#include <fnmatch.h>

#include <filesystem>

#include "platform/file_version.h"
#include "platform/host_info.h"

namespace fs = std::filesystem;

namespace {

bool IsProgram(const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    if (name.find('.') != std::string::npos) return false;
    std::error_code ignored;
    const fs::perms permissions = entry.status(ignored).permissions();
    return (permissions & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none;
}

}  // namespace

// Read from the file: a module put into a scanned folder never runs.
std::string TFileOptions::GetFileVersion(const std::string& path) const { return platform::FileVersionNote(path); }

void TFileOptions::ScanDirectory(const std::string& folder, const std::string& pattern, ebank::Row& row,
                                 const std::string& extension) const {
    row.Clear();
    std::string base = folder;
    if (base.empty() || base.back() != '/') base += '/';
    const std::string wanted = pattern + extension;
    std::error_code error;
    // A folder that cannot be opened leaves the row empty, and an error midway ends the walk with
    // the fields found so far; neither throws.
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (!it->is_regular_file(ignored)) continue;
        const std::string name = it->path().filename().string();
        // FNM_PERIOD keeps hidden files out: "*.so" does not match ".old.so".
        if (fnmatch(wanted.c_str(), name.c_str(), FNM_PERIOD) != 0) continue;
        if (extension.empty() && !IsProgram(*it)) continue;
        row.SetField(ebank::Field(name, GetFileVersion(base + name)));
    }
}

bool GetOsName(std::string& name) { return platform::OperatingSystemName(name); }

bool GetMemorySize(std::string& size) {
    // Integer division drops the remainder: 8589934592 bytes give "8589".
    size = std::to_string(platform::PhysicalMemoryBytes() / 1000000);
    return true;
}
