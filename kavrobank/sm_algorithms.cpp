#include "kavrobank/sm_algorithms.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

namespace kavro {

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }
unsigned char* Bytes(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

// Libcrypto counts in int; longer inputs go in pieces of whole blocks.
constexpr std::size_t kMaxUpdate = (INT_MAX / kSm4BlockSize) * kSm4BlockSize;

// ECB over whole blocks, without libcrypto's own padding.
bool Sm4Ecb(bool encrypt, std::string_view in, std::string_view key, std::string& out) {
    if (key.size() != kSm4KeySize || in.size() % kSm4BlockSize != 0) return false;
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_sm4_ecb(), nullptr, Bytes(key), nullptr, encrypt ? 1 : 0) != 1)
        return false;
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    out.resize(in.size());
    std::size_t done = 0;
    while (done < in.size()) {
        const std::size_t piece = std::min(kMaxUpdate, in.size() - done);
        int written = 0;
        if (EVP_CipherUpdate(ctx.get(), Bytes(out) + done, &written, Bytes(in) + done, static_cast<int>(piece)) != 1)
            return false;
        done += static_cast<std::size_t>(written);
    }
    int tail = 0;
    return EVP_CipherFinal_ex(ctx.get(), Bytes(out) + done, &tail) == 1 && done == in.size();
}

// Where the padding of a deciphered text ends, or 0 when it has none.
std::size_t PaddingLength(std::string_view text) {
    if (text.size() < 3 || text[0] != '\0') return 0;
    const char kind = text[1];
    if (kind != '\x01' && kind != '\x02' && kind != '\x09') return 0;
    const std::size_t end = text.find('\0', 2);
    return end == std::string_view::npos ? 0 : end + 1;
}

}  // namespace

std::string Sm3Digest(std::string_view data) {
    std::string digest(kSm3DigestSize, '\0');
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), Bytes(digest), &size, EVP_sm3(), nullptr) != 1 ||
        size != kSm3DigestSize)
        return {};
    return digest;
}

std::string FoldKeyHalves(std::string_view bytes) {
    const std::size_t half = bytes.size() / 2;
    std::string folded(half, '\0');
    for (std::size_t i = 0; i < half; ++i) folded[i] = static_cast<char>(bytes[i] | bytes[i + half]);
    return folded;
}

std::string Sm4PaddingPrefix(std::size_t dataLength) {
    const std::size_t remainder = dataLength % kSm4BlockSize;
    if (remainder == 0) return {};
    std::size_t length = kSm4BlockSize - remainder;
    if (length < 3) length += kSm4BlockSize;
    std::string prefix(length, '\xFF');
    prefix[0] = '\x00';
    prefix[1] = '\x01';
    prefix[length - 1] = '\x00';
    return prefix;
}

bool Sm4EncryptEcb(std::string_view data, std::string_view key, std::string& cipher) {
    const std::string prefix = Sm4PaddingPrefix(data.size());
    if (prefix.empty()) return Sm4Ecb(true, data, key, cipher);
    std::string padded;
    padded.reserve(prefix.size() + data.size());
    padded.append(prefix).append(data);
    return Sm4Ecb(true, padded, key, cipher);
}

bool Sm4DecryptEcb(std::string_view cipher, std::string_view key, std::string& plain) {
    if (!Sm4Ecb(false, cipher, key, plain)) return false;
    plain.erase(0, PaddingLength(plain));
    return true;
}

}  // namespace kavro
