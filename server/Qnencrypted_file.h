#pragma once
// The main program's encrypted files in the SysData folder: written and read
// through the decryption component with the configuration password
// (<SysData>/qn.key), algorithm 4 and flag 1.

#include <string>

// The store's "ENV.SYSDATA" of the row "ENVIRONMENT", ending with "/".
std::string SysDataFolder();

// The first line of <SysData>/qn.key; "ED10403 <path>" when it cannot be read.
std::string ConfigPassword();

// Encrypts the text into the SysData file of that name; "ED10402 <path>" when
// the file could not be written (it then keeps its old content).
void SaveEncryptedFile(const std::string& fileName, const std::string& text);

// The decrypted text of the file; "ED10401 <path>" when it is missing or does
// not decrypt.
std::string ReadEncryptedFile(const std::string& path);
