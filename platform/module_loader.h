#pragma once
// Loading modules and binding their entry points by name or by ordinal.

#include <string>

namespace platform {

using ModuleHandle = void*;

// dlopen with RTLD_NOW | RTLD_LOCAL; null when the module cannot be loaded.
ModuleHandle LoadModule(const std::string& path);

// The instance already in the process (RTLD_NOLOAD), or null. The handle is
// counted like GetModuleHandle's is not: release it with FreeModule.
ModuleHandle FindLoadedModule(const std::string& path);

// The entry point under that ordinal in the module's ordinal table; null when
// the module has no table or the table lacks the ordinal.
void* ProcByOrdinal(ModuleHandle module, unsigned ordinal);

// The entry point exported under that name, or null.
void* ProcByName(ModuleHandle module, const char* name);

// Unloads one reference; false for a null handle or a failing dlclose.
bool FreeModule(ModuleHandle module);

// The last loader error text, "" when there is none.
std::string LastModuleError();

// The project version the module carries in its ordinal table; "" for a module
// without one.
std::string ModuleVersion(ModuleHandle module);

// Maps a designed module name ("X.dll", optionally with a folder) to the file
// name of this platform ("libX.so" in the same folder). Names without the
// ".dll" suffix keep their own name and gain only the prefix and ".so".
std::string ModuleFileName(const std::string& designedName);

}  // namespace platform
