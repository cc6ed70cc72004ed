#pragma once
// Encrypted files on disk. A write goes to a temporary file beside the target
// that then replaces it, so the target holds the old or the new content whole.

#include <string>
#include <string_view>

#include "components/crypt/sealed_format.h"

namespace filecrypt {

// Ok only when the whole file was written and has replaced the target.
Outcome EncryptToFile(const std::string& path, std::string_view password, std::string_view plain);
Outcome DecryptFromFile(const std::string& path, std::string_view password, std::string& plain);

}  // namespace filecrypt
