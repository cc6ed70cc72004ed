#pragma once
// PBKDF2-HMAC-SHA256 of a password with a salt, remembered for the process:
// every file of an installation is opened with the same password, and a
// derivation costs tens of milliseconds. The password itself is not kept;
// entries are found by a keyed hash of it whose key is new in every process,
// and wiped when they are dropped.

#include <cstddef>
#include <string_view>

namespace filecrypt {

inline constexpr std::size_t kStretchedKeySize = 32;
inline constexpr int kKdfIterations = 100000;

// The 32 bytes of PBKDF2-HMAC-SHA256(password, salt, kKdfIterations) in `key`;
// false when the crypto library fails.
bool StretchedKey(std::string_view password, std::string_view salt, unsigned char* key);

}  // namespace filecrypt
