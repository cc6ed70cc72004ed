#pragma once
// Passwords are kept only as salted hashes:
//   "pbkdf2-sha256$<iterations>$<salt, hex>$<hash, hex>"

#include <string>
#include <string_view>

namespace banksim {

inline constexpr unsigned kDefaultHashIterations = 10000;

std::string HashPassword(std::string_view password, unsigned iterations = kDefaultHashIterations);
// False also for a stored text that is not of the form above.
bool VerifyPassword(std::string_view password, const std::string& stored);
bool IsPasswordHash(const std::string& stored);

}  // namespace banksim
