#include "kavrobank/sm_algorithms.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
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

// Fetched once: an implicit fetch by name on every call costs more than a
// short digest or cipher run. Kept for the life of the process.
const EVP_MD* Sm3() {
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SM3", nullptr);
    return md;
}

const EVP_CIPHER* Sm4Ecb() {
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "SM4-ECB", nullptr);
    return cipher;
}

// An SM4-ECB run over whole blocks, without libcrypto's own padding.
class Sm4EcbRun {
public:
    Sm4EcbRun(bool encrypt, std::string_view key) : ctx_(EVP_CIPHER_CTX_new()) {
        ok_ = key.size() == kSm4KeySize && ctx_ && Sm4Ecb() != nullptr &&
              EVP_CipherInit_ex2(ctx_.get(), Sm4Ecb(), Bytes(key), nullptr, encrypt ? 1 : 0, nullptr) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx_.get(), 0) == 1;
    }

    // Whole blocks from `in` to as many bytes at `out`.
    bool Update(std::string_view in, unsigned char* out) {
        for (std::size_t done = 0; ok_ && done < in.size();) {
            const std::size_t piece = std::min(kMaxUpdate, in.size() - done);
            int written = 0;
            ok_ = EVP_CipherUpdate(ctx_.get(), out + done, &written, Bytes(in) + done, static_cast<int>(piece)) == 1 &&
                  static_cast<std::size_t>(written) == piece;
            done += piece;
        }
        return ok_;
    }

    bool Finish() {
        unsigned char spare[EVP_MAX_BLOCK_LENGTH];  // without padding nothing is written
        int tail = 0;
        return ok_ && EVP_CipherFinal_ex(ctx_.get(), spare, &tail) == 1 && tail == 0;
    }

private:
    CipherContext ctx_;
    bool ok_ = false;
};

// The prefix put before data of that length (see Sm4PaddingPrefix), at most
// 18 bytes.
std::size_t PrefixLength(std::size_t dataLength) {
    const std::size_t remainder = dataLength % kSm4BlockSize;
    if (remainder == 0) return 0;
    const std::size_t length = kSm4BlockSize - remainder;
    return length < 3 ? length + kSm4BlockSize : length;
}

void WritePrefix(unsigned char* out, std::size_t length) {
    out[0] = 0x00;
    out[1] = 0x01;
    std::memset(out + 2, 0xFF, length - 3);
    out[length - 1] = 0x00;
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

bool Sm3DigestTo(std::string_view data, unsigned char* digest) {
    unsigned int size = 0;
    return Sm3() != nullptr && EVP_Digest(data.data(), data.size(), digest, &size, Sm3(), nullptr) == 1 &&
           size == kSm3DigestSize;
}

std::string Sm3Digest(std::string_view data) {
    std::string digest(kSm3DigestSize, '\0');
    if (!Sm3DigestTo(data, Bytes(digest))) return {};
    return digest;
}

std::string FoldKeyHalves(std::string_view bytes) {
    const std::size_t half = bytes.size() / 2;
    std::string folded(half, '\0');
    for (std::size_t i = 0; i < half; ++i) folded[i] = static_cast<char>(bytes[i] | bytes[i + half]);
    return folded;
}

std::string Sm4PaddingPrefix(std::size_t dataLength) {
    std::string prefix(PrefixLength(dataLength), '\0');
    if (!prefix.empty()) WritePrefix(Bytes(prefix), prefix.size());
    return prefix;
}

std::size_t Sm4PaddedLength(std::size_t dataLength) { return PrefixLength(dataLength) + dataLength; }

bool Sm4EncryptEcbTo(std::string_view data, std::string_view key, unsigned char* cipher) {
    Sm4EcbRun run(true, key);
    if (const std::size_t prefix = PrefixLength(data.size()); prefix > 0) {
        // The blocks the prefix reaches into are put together here; the rest
        // of the data is whole blocks and is enciphered where it lies.
        const std::size_t headSize = (prefix + kSm4BlockSize - 1) / kSm4BlockSize * kSm4BlockSize;
        const std::size_t fromData = headSize - prefix;
        unsigned char head[2 * kSm4BlockSize];
        WritePrefix(head, prefix);
        std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(fromData), head + prefix);
        if (!run.Update(std::string_view(reinterpret_cast<const char*>(head), headSize), cipher)) return false;
        cipher += headSize;
        data.remove_prefix(fromData);
    }
    return run.Update(data, cipher) && run.Finish();
}

bool Sm4EncryptEcb(std::string_view data, std::string_view key, std::string& cipher) {
    if (key.size() != kSm4KeySize) return false;
    cipher.resize(Sm4PaddedLength(data.size()));
    return Sm4EncryptEcbTo(data, key, Bytes(cipher));
}

bool Sm4DecryptEcbTo(std::string_view cipher, std::string_view key, unsigned char* plain, std::size_t& plainLength) {
    if (cipher.size() % kSm4BlockSize != 0) return false;
    Sm4EcbRun run(false, key);
    if (!run.Update(cipher, plain) || !run.Finish()) return false;
    const std::size_t padding = PaddingLength(std::string_view(reinterpret_cast<const char*>(plain), cipher.size()));
    plainLength = cipher.size() - padding;
    if (padding > 0) std::memmove(plain, plain + padding, plainLength);
    return true;
}

bool Sm4DecryptEcb(std::string_view cipher, std::string_view key, std::string& plain) {
    if (key.size() != kSm4KeySize || cipher.size() % kSm4BlockSize != 0) return false;
    plain.resize(cipher.size());
    std::size_t length = 0;
    if (!Sm4DecryptEcbTo(cipher, key, Bytes(plain), length)) return false;
    plain.resize(length);
    return true;
}

}  // namespace kavro
