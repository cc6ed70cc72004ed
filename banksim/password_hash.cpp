/*
 * Makes and checks password hashes kept as one text of four parts split by "$". HashPassword
 * writes the salt and iteration count beside the derived hash, and VerifyPassword derives again
 * from those stored values, so old hashes still match after the default count changes. Parse alone
 * decides what counts as a stored hash.
 */
#include "banksim/password_hash.h"

#include <openssl/evp.h>

#include <charconv>
#include <vector>

#include "components/password_envelope/crypto_primitives.h"

namespace banksim {

namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kHashSize = 32;
constexpr unsigned kMaxIterations = 10000000;

struct StoredHash {
    unsigned iterations = 0;
    envelope::Bytes salt;
    envelope::Bytes hash;
};

// Empty bytes mean that OpenSSL failed; VerifyPassword tests for them.
envelope::Bytes Derive(std::string_view password, std::string_view salt, unsigned iterations, std::size_t size) {
    envelope::Bytes out(size, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          static_cast<int>(iterations), EVP_sha256(), static_cast<int>(size),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        return envelope::Bytes();
    return out;
}

bool Parse(const std::string& stored, StoredHash& parsed) {
    std::vector<std::string_view> parts;
    std::string_view rest(stored);
    // The text after the last "$" stays in rest and is added below, so a valid text has exactly
    // three "$". The parts are views into stored, not copies.
    for (std::size_t at; (at = rest.find('$')) != std::string_view::npos;) {
        parts.push_back(rest.substr(0, at));
        rest.remove_prefix(at + 1);
    }
    parts.push_back(rest);
    if (parts.size() != 4 || parts[0] != kScheme) return false;
    const auto [end, error] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), parsed.iterations);
    if (error != std::errc() || end != parts[1].data() + parts[1].size() || parsed.iterations == 0 ||
        parsed.iterations > kMaxIterations)
        return false;
    return envelope::HexDecode(parts[2], parsed.salt) && !parsed.salt.empty() &&
           envelope::HexDecode(parts[3], parsed.hash) && !parsed.hash.empty();
}

}  // namespace

std::string HashPassword(std::string_view password, unsigned iterations) {
    const envelope::Bytes salt = envelope::RandomBytes(kSaltSize);
    return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + envelope::HexEncode(salt) + "$" +
           envelope::HexEncode(Derive(password, salt, iterations, kHashSize));
}

bool VerifyPassword(std::string_view password, const std::string& stored) {
    StoredHash parsed;
    if (!Parse(stored, parsed)) return false;
    // The stored hash sets the length to derive, so both sides of the comparison have the same
    // size. An empty result is a failed derivation and must not pass as a match.
    const envelope::Bytes derived = Derive(password, parsed.salt, parsed.iterations, parsed.hash.size());
    return !derived.empty() && envelope::ConstantTimeEquals(derived, parsed.hash);
}

bool IsPasswordHash(const std::string& stored) {
    StoredHash parsed;
    return Parse(stored, parsed);
}

}  // namespace banksim
