#pragma once
// TFileOptions: the version of a file and a folder scanned into a
// name-to-version row, for the about box. A file of this project carries
// the project version in an ELF note, read without loading the file; other
// files have none.

#include <string>

#include "ebank/row.h"

// The platform's counterparts of the designed extensions: programs have none
// (".EXE"), libraries end with ".so" (".DLL").
inline constexpr const char* kProgramExtension = "";
inline constexpr const char* kLibraryExtension = ".so";

class TFileOptions {
public:
    // The version text the file carries; "" for a file without one.
    std::string GetFileVersion(const std::string& path) const;

    // Clears the row, then one field per regular file of the folder whose name
    // matches pattern + extension (shell wildcards, letter case as given):
    // name = the file's name, value = its version. With kProgramExtension
    // only executable files without an extension match.
    void ScanDirectory(const std::string& folder, const std::string& pattern, ebank::Row& row,
                       const std::string& extension) const;
};

// "<name> (<kernel release>)"; false, with the text empty, when the system
// does not tell.
bool GetOsName(std::string& name);
// The physical memory in millions of bytes, as a decimal text.
bool GetMemorySize(std::string& size);
