/*
 * Asks the dynamic loader which module holds an address and the kernel which program is running,
 * then cuts folders from the resulting paths. A failed lookup gives an empty path, and FolderOf
 * turns that into an empty folder.
 */
#include "platform/module_path.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace platform {

static std::string Canonical(const std::string& path) {
    if (path.empty()) return path;
    // With a null buffer realpath allocates the result, which must be freed here; on failure the
    // path is kept unresolved.
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string result(resolved);
    free(resolved);
    return result;
}

std::string ModulePathOf(const void* addressInModule) {
    Dl_info info{};
    if (addressInModule == nullptr || dladdr(addressInModule, &info) == 0 || info.dli_fname == nullptr) {
        return "";
    }
    std::string path(info.dli_fname);
    // The main program reports a bare name or an empty text.
    if (path.empty() || path.find('/') == std::string::npos) return ProgramPath();
    return Canonical(path);
}

std::string ModuleFolderOf(const void* addressInModule) { return FolderOf(ModulePathOf(addressInModule)); }

std::string ProgramPath() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return "";
        // readlink adds no terminator and cuts silently, so a completely filled buffer may hold a
        // shortened path and is doubled for another try.
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string ProgramFolder() { return FolderOf(ProgramPath()); }

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return path.substr(0, slash + 1);
}

}  // namespace platform
