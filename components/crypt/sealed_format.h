#pragma once
// The encrypted file format ("algorithm 4"): a small header, then the text
// under AES-256-GCM with a key derived from the password.
//
//   offset  size  content
//   0       4     magic "QNCF"
//   4       1     format version, 2 (1 is still read)
//   5       16    salt, new for every write
//   21      12    GCM nonce, new for every write
//   33      n     ciphertext of the n-byte plain text
//   33+n    16    GCM tag
//
// Key, version 2: HKDF-SHA256 with the salt of the password key, which is
// PBKDF2-HMAC-SHA256 of the password with a fixed salt, 100000 iterations,
// 32 bytes. The slow step depends on the password alone, so a process opening
// several files derives it once; each file still gets a key of its own.
// Key, version 1 (read only): PBKDF2-HMAC-SHA256 of the password with the
// file's salt, 100000 iterations, 32 bytes.
// The 33 header bytes are authenticated data, so a changed header fails like
// a changed ciphertext.

#include <cstddef>
#include <string>
#include <string_view>

namespace filecrypt {

inline constexpr std::string_view kMagic = "QNCF";
inline constexpr unsigned char kVersion = 2;
inline constexpr unsigned char kFirstVersion = 1;
inline constexpr std::size_t kSaltSize = 16;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::size_t kHeaderSize = 4 + 1 + kSaltSize + kNonceSize;

enum class Outcome {
    Ok,
    NoPassword,      // an empty password is never used
    NotSealed,       // too short, or no magic: not a file of this format
    UnknownVersion,  // the magic, but a version this build cannot read
    Rejected,        // wrong password, or the file was changed
    CipherFailed,    // the crypto library failed
    Unreadable,      // the file could not be read
    Unwritable,      // the file was not written whole
};

// The sealed bytes of the plain text, in `sealed`.
Outcome Seal(std::string_view password, std::string_view plain, std::string& sealed);
// The plain text of sealed bytes; `plain` is empty unless the result is Ok.
Outcome Open(std::string_view password, std::string_view sealed, std::string& plain);

}  // namespace filecrypt
