#pragma once
// The symmetric primitives and text codings of the password envelope, which
// the password control and the bank side share. Byte strings are held in
// std::string; SM3 and Base64 are the crypto library's.

#include <cstddef>
#include <string>
#include <string_view>

namespace envelope {

using Bytes = std::string;

// Cryptographically strong random bytes; throws CipherError (ET17407).
Bytes RandomBytes(std::size_t count);

// SM4 in CBC mode with PKCS#7 padding; key and iv are 16 bytes. False when
// the key or iv has the wrong size, or (decrypting) the padding is wrong.
bool Sm4CbcEncrypt(std::string_view key, std::string_view iv, std::string_view plain, Bytes& out);
bool Sm4CbcDecrypt(std::string_view key, std::string_view iv, std::string_view cipher, Bytes& out);

// Lower-case hex digits; decoding accepts either case and needs an even count.
std::string HexEncode(std::string_view bytes);
bool HexDecode(std::string_view hex, Bytes& out);

// Compares without an early exit, so timing does not tell where texts differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace envelope
