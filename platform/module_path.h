#pragma once
// Where the program and the modules live. Folder texts end with "/".

#include <string>

namespace platform {

// The full path of the module that holds the given address (dladdr).
std::string ModulePathOf(const void* addressInModule);
// The folder of that module.
std::string ModuleFolderOf(const void* addressInModule);

// The full path of the running program (/proc/self/exe).
std::string ProgramPath();
// The folder of the running program.
std::string ProgramFolder();

// The folder part of a path, ending with "/"; "" for a bare name.
std::string FolderOf(const std::string& path);

}  // namespace platform
