/*
 * Supplies random bytes, SM4-CBC in both directions, hex conversion and a constant-time
 * comparison. Both cipher directions share Sm4Cbc, which hands over its output only when every
 * step has succeeded. A failing random generator throws CipherError, whereas the cipher and the
 * hex decoder return false and leave the output empty.
 */
#include "components/password_envelope/crypto_primitives.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "components/password_envelope/cipher_error.h"

namespace envelope {

namespace {

constexpr std::size_t kSm4BlockSize = 16;
constexpr char kHexDigits[] = "0123456789abcdef";

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* AsBytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

bool Sm4Cbc(bool encrypt, std::string_view key, std::string_view iv, std::string_view input, Bytes& out) {
    // Cleared before the input is read, so key, iv and input must not be views into `out`.
    out.clear();
    // SM4 has a 16-byte key and a 16-byte block, so one constant checks both.
    if (key.size() != kSm4BlockSize || iv.size() != kSm4BlockSize) return false;
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context ||
        EVP_CipherInit_ex(context.get(), EVP_sm4_cbc(), nullptr, AsBytes(key), AsBytes(iv), encrypt ? 1 : 0) != 1)
        return false;
    // Padding adds 1 to 16 bytes: 5 bytes of text become 16, and 16 become 32. One spare block
    // therefore covers the longest result.
    Bytes result(input.size() + kSm4BlockSize, '\0');
    auto* target = reinterpret_cast<unsigned char*>(result.data());
    int written = 0;
    if (EVP_CipherUpdate(context.get(), target, &written, AsBytes(input), static_cast<int>(input.size())) != 1)
        return false;
    int last = 0;
    // When decrypting, this step checks the padding. CBC carries no tag, so a wrong key can still
    // pass by chance; true does not prove the text genuine.
    if (EVP_CipherFinal_ex(context.get(), target + written, &last) != 1) return false;
    result.resize(static_cast<std::size_t>(written + last));
    out = std::move(result);
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Bytes RandomBytes(std::size_t count) {
    Bytes bytes(count, '\0');
    // A count of 0 skips the generator and gives an empty result.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        throw CipherError(kErrRandom, "no random bytes");
    return bytes;
}

bool Sm4CbcEncrypt(std::string_view key, std::string_view iv, std::string_view plain, Bytes& out) {
    return Sm4Cbc(true, key, iv, plain, out);
}

bool Sm4CbcDecrypt(std::string_view key, std::string_view iv, std::string_view cipher, Bytes& out) {
    // Padded ciphertext is a whole number of blocks and never empty, since even an empty text
    // encrypts to 16 bytes.
    if (cipher.empty() || cipher.size() % kSm4BlockSize != 0) {
        out.clear();
        return false;
    }
    return Sm4Cbc(false, key, iv, cipher, out);
}

std::string HexEncode(std::string_view bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // Taken as unsigned so that the shift gives 0 to 15; a negative char would index before the
    // table. Byte 0xAF becomes "af".
    for (unsigned char byte : bytes) {
        hex.push_back(kHexDigits[byte >> 4]);
        hex.push_back(kHexDigits[byte & 0x0f]);
    }
    return hex;
}

bool HexDecode(std::string_view hex, Bytes& out) {
    out.clear();
    if (hex.size() % 2 != 0) return false;
    Bytes bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexValue(hex[i]);
        const int low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        // Two digits make one byte: "3f" gives 3 * 16 + 15 = 63.
        bytes.push_back(static_cast<char>((high << 4) | low));
    }
    out = std::move(bytes);
    return true;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    // The lengths are compared openly and first, which also keeps the comparison from reading past
    // the shorter text; only the contents are compared in constant time.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace envelope
