/*
 * Wraps the dl* calls and adds lookup by ordinal. ProcByOrdinal and ModuleVersion both reach a
 * module's table through TableOf, which finds it as an exported symbol, so they work only while
 * the module stays loaded.
 */
#include "platform/module_loader.h"

#include "platform/ordinal_table.h"

#include <dlfcn.h>

#include <cstring>

namespace platform {

ModuleHandle LoadModule(const std::string& path) {
    if (path.empty()) return nullptr;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

ModuleHandle FindLoadedModule(const std::string& path) {
    if (path.empty()) return nullptr;
    // RTLD_NOLOAD loads nothing, but a hit still adds a reference that FreeModule must give back.
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
}

static const OrdinalTable* TableOf(ModuleHandle module) {
    if (module == nullptr) return nullptr;
    return static_cast<const OrdinalTable*>(dlsym(module, kOrdinalTableSymbol));
}

// Searches the table linearly, so the first entry with the ordinal wins; ordinal 0 is refused
// before the search.
void* ProcByOrdinal(ModuleHandle module, unsigned ordinal) {
    const OrdinalTable* table = TableOf(module);
    if (table == nullptr || ordinal == 0) return nullptr;
    for (std::uint32_t i = 0; i < table->count; ++i) {
        if (table->entries[i].ordinal == ordinal) return table->entries[i].proc;
    }
    return nullptr;
}

void* ProcByName(ModuleHandle module, const char* name) {
    if (module == nullptr || name == nullptr) return nullptr;
    return dlsym(module, name);
}

bool FreeModule(ModuleHandle module) {
    if (module == nullptr) return false;
    return dlclose(module) == 0;
}

std::string LastModuleError() {
    // dlerror also clears the error it returns, so a second call straight after gives an empty
    // text.
    const char* text = dlerror();
    return text ? text : "";
}

std::string ModuleVersion(ModuleHandle module) {
    const OrdinalTable* table = TableOf(module);
    return (table && table->version) ? table->version : "";
}

std::string ModuleFileName(const std::string& designedName) {
    const std::size_t slash = designedName.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : designedName.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? designedName : designedName.substr(slash + 1);
    static constexpr const char kDll[] = ".dll";
    const std::size_t n = sizeof(kDll) - 1;
    // The suffix is compared without regard to case: "bin/Foo.DLL" becomes "bin/libFoo.so".
    if (base.size() >= n && strcasecmp(base.c_str() + base.size() - n, kDll) == 0) {
        base.resize(base.size() - n);
    }
    return folder + "lib" + base + ".so";
}

}  // namespace platform
