#pragma once
// The password control's text, shared by the control (which seals) and the
// bank side (which opens):
//   "QG1:" hex(Rc) ":" Base64(wrap(K || Rs)) ":" Base64(SM4-CBC(K, iv, password))
// with iv the first 16 bytes of SM3(Rc || Rs). Rc, Rs and K are 16 raw bytes;
// the password is UTF-8. The wrap itself is public-key work done on each side.

#include <string>
#include <string_view>

#include "components/password_envelope/crypto_primitives.h"

namespace envelope {

inline constexpr std::size_t kRandomSize = 16;
inline constexpr std::size_t kSessionKeySize = 16;
inline constexpr std::string_view kEnvelopePrefix = "QG1:";

struct PasswordEnvelope {
    Bytes clientRandom;    // Rc
    Bytes wrappedKey;      // wrap(K || Rs)
    Bytes sealedPassword;  // SM4-CBC of the password
};

// True when the text has the password control's prefix (and so is not, for
// instance, a relogin token).
bool IsEnvelopeText(std::string_view text);

std::string FormatEnvelope(const PasswordEnvelope& envelope);
// False unless the text has exactly the layout above, with a 32-digit Rc and
// non-empty Base64 parts.
bool ParseEnvelope(std::string_view text, PasswordEnvelope& envelope);

// The 16 random bytes of a random as 32 hex digits, and back.
bool ParseRandomHex(std::string_view hex, Bytes& random);

Bytes PasswordIv(std::string_view clientRandom, std::string_view serverRandom);
Bytes KeyBlock(std::string_view sessionKey, std::string_view serverRandom);
bool SplitKeyBlock(std::string_view block, Bytes& sessionKey, Bytes& serverRandom);

// Throws CipherError (ET17406) when SM4 fails.
Bytes SealPassword(std::string_view sessionKey, std::string_view clientRandom, std::string_view serverRandom,
                   std::string_view utf8Password);
bool OpenPassword(std::string_view sessionKey, std::string_view clientRandom, std::string_view serverRandom,
                  std::string_view sealedPassword, std::string& utf8Password);

// The number of characters (Unicode code points) of a UTF-8 password: what
// the control reports as its length and the bank checks against its limits.
std::size_t PasswordLength(std::string_view utf8Password);

}  // namespace envelope
