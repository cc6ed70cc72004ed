#include "server/Comfileattr.h"

#include <fnmatch.h>

#include <filesystem>

#include "platform/host_info.h"
#include "platform/module_loader.h"
#include "platform/module_path.h"

#ifndef QN_PROGRAM_VERSION_TEXT
#define QN_PROGRAM_VERSION_TEXT ""
#endif

namespace fs = std::filesystem;

namespace {

bool IsProgram(const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    if (name.find('.') != std::string::npos) return false;
    std::error_code ignored;
    const fs::perms permissions = entry.status(ignored).permissions();
    return (permissions & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ignored;
    return fs::equivalent(a, b, ignored);
}

}  // namespace

std::string TFileOptions::GetFileVersion(const std::string& path) const {
    if (SameFile(path, platform::ProgramPath())) return QN_PROGRAM_VERSION_TEXT;
    // A module the program already holds is read in place; any other is
    // loaded only for the reading.
    platform::ModuleHandle module = platform::FindLoadedModule(path);
    if (module == nullptr) module = platform::LoadModule(path);
    if (module == nullptr) return std::string();
    std::string version = platform::ModuleVersion(module);
    platform::FreeModule(module);
    return version;
}

void TFileOptions::ScanDirectory(const std::string& folder, const std::string& pattern, ebank::Row& row,
                                 const std::string& extension) const {
    row.Clear();
    std::string base = folder;
    if (base.empty() || base.back() != '/') base += '/';
    const std::string wanted = pattern + extension;
    std::error_code error;
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (!it->is_regular_file(ignored)) continue;
        const std::string name = it->path().filename().string();
        if (fnmatch(wanted.c_str(), name.c_str(), FNM_PERIOD) != 0) continue;
        if (extension.empty() && !IsProgram(*it)) continue;
        row.SetField(ebank::Field(name, GetFileVersion(base + name)));
    }
}

bool GetOsName(std::string& name) { return platform::OperatingSystemName(name); }

bool GetMemorySize(std::string& size) {
    size = std::to_string(platform::PhysicalMemoryBytes() / 1000000);
    return true;
}
