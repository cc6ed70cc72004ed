#pragma once
// SM3, SM4 with this library's prefix padding, the key fold used for the
// cloud certificate's private key, and Base64: the symmetric side of the
// crypto library, for the library itself and for other components that must
// read what it wrote. Byte strings travel in std::string.

#include <cstddef>
#include <string>
#include <string_view>

namespace kavro {

inline constexpr std::size_t kSm3DigestSize = 32;
inline constexpr std::size_t kSm4KeySize = 16;
inline constexpr std::size_t kSm4BlockSize = 16;

// The 32-byte SM3 digest; empty only when libcrypto fails.
std::string Sm3Digest(std::string_view data);
// The same into kSm3DigestSize bytes at `digest`; false when libcrypto fails.
bool Sm3DigestTo(std::string_view data, unsigned char* digest);

// out[i] = s[i] | s[i + h] with h = len(s) / 2; an odd last byte is not used.
// Folding the SM3 digest of the machine information gives the SM4 key of the
// stored private key.
std::string FoldKeyHalves(std::string_view bytes);

// The prefix put before data of that length: none for a multiple of 16, else
// 00 01, FF bytes, 00 up to the next multiple of 16. Remainders of 14 and 15
// have no room for the three fixed bytes and take one more whole block.
std::string Sm4PaddingPrefix(std::size_t dataLength);

// The length of the prefix-padded data: the cipher text's length.
std::size_t Sm4PaddedLength(std::size_t dataLength);

// SM4-ECB of the prefix-padded data. False for a key that is not 16 bytes, or
// when libcrypto fails.
bool Sm4EncryptEcb(std::string_view data, std::string_view key, std::string& cipher);
// The same into Sm4PaddedLength(data.size()) bytes at `cipher`.
bool Sm4EncryptEcbTo(std::string_view data, std::string_view key, unsigned char* cipher);

// SM4-ECB decryption with the prefix removed: a text that starts 00 01, 00 02
// or 00 09 loses everything up to the first 00 from its third byte on; any
// other text, and one without that closing 00, is kept whole. A text that is a
// whole number of blocks was not padded, so one that happens to start that way
// loses its beginning too. False for a key that is not 16 bytes, a length
// that is not a multiple of 16, or when libcrypto fails.
bool Sm4DecryptEcb(std::string_view cipher, std::string_view key, std::string& plain);
// The same into cipher.size() bytes at `plain`; the text kept after the prefix
// is moved to the front and its length set in `plainLength`.
bool Sm4DecryptEcbTo(std::string_view cipher, std::string_view key, unsigned char* plain, std::size_t& plainLength);

// RFC 4648 Base64, "=" padded, no line breaks.
std::string Base64Encode(std::string_view data);
// Strict: false for a length that is not a multiple of 4, a character outside
// the alphabet, or "=" anywhere but in the last two places.
bool Base64Decode(std::string_view text, std::string& data);
// As Base64Decode, after dropping ASCII blanks and line breaks (PEM bodies).
bool Base64DecodeLines(std::string_view text, std::string& data);

}  // namespace kavro
