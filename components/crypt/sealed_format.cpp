/*
 * Turns text into an encrypted byte string that carries its own salt and nonce, and back again.
 * Seal fills one buffer with header, ciphertext and tag; Open checks that layout and derives the
 * key again from the password and the stored salt. Both use one cipher context in a fixed order:
 * Start sets key and nonce and feeds the header, Transform runs the text, and a final step closes
 * it. The tag is fetched after the final step when sealing, but must be set before it when
 * opening.
 */
#include "components/crypt/sealed_format.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

#include "components/crypt/stretched_key.h"

namespace filecrypt {

namespace {

constexpr std::size_t kKeySize = 32;
// For version 1, StretchedKey writes kStretchedKeySize bytes straight into an array of kKeySize
// bytes, so the two must stay equal.
static_assert(kKeySize == kStretchedKeySize);
// EVP takes int lengths; longer texts go through in pieces.
constexpr std::size_t kPieceSize = std::size_t{1} << 30;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The fixed salt of the password key and the label of the file keys (version 2).
constexpr std::string_view kPasswordKeySalt = "QNCF password key, version 2";
// Part of every version 2 key: with another label, or another password key salt, existing version
// 2 files would come back as Rejected.
constexpr std::string_view kFileKeyLabel = "QNCF file key, version 2";

// The key of one file from the password key and the file's salt.
bool ExpandFileKey(const unsigned char* passwordKey, const unsigned char* salt, unsigned char* key) {
    // Fetched on the first call and kept for the life of the process. A failed fetch is kept too,
    // as null, so later calls then fail as well.
    static EVP_KDF* const hkdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (hkdf == nullptr) return false;
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> context(EVP_KDF_CTX_new(hkdf), &EVP_KDF_CTX_free);
    if (!context) return false;
    // The parameter constructor wants a non-const pointer, hence a local array; the size 0 makes
    // OpenSSL measure the string itself.
    char digest[] = "SHA256";
    const OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<unsigned char*>(passwordKey),
                                          kStretchedKeySize),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<unsigned char*>(salt), kSaltSize),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(kFileKeyLabel.data()),
                                          kFileKeyLabel.size()),
        OSSL_PARAM_construct_end(),
    };
    return EVP_KDF_derive(context.get(), key, kKeySize, parameters) == 1;
}

// The derived key of a file of that version and salt, wiped when it goes out of scope.
class DerivedKey {
public:
    DerivedKey(std::string_view password, unsigned char version, const unsigned char* salt) {
        // Version 1 stretches the password with the file's own salt and uses the result directly,
        // so each salt needs its own slow derivation.
        if (version == kFirstVersion) {
            ok_ = StretchedKey(password, std::string_view(reinterpret_cast<const char*>(salt), kSaltSize),
                               bytes_.data());
            return;
        }
        // From this key the file key of any version 2 file under the same password can be
        // computed, so it is wiped as soon as it has been used, on failure too.
        std::array<unsigned char, kStretchedKeySize> passwordKey{};
        // The && keeps the expansion from running on an all-zero array when stretching fails.
        ok_ = StretchedKey(password, kPasswordKeySalt, passwordKey.data()) &&
              ExpandFileKey(passwordKey.data(), salt, bytes_.data());
        OPENSSL_cleanse(passwordKey.data(), passwordKey.size());
    }
    ~DerivedKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
    // Without copies the key bytes stay in this one object, whose destructor wipes them.
    DerivedKey(const DerivedKey&) = delete;
    DerivedKey& operator=(const DerivedKey&) = delete;

    // Must be checked before Bytes is used: after a failed derivation the array does not hold a
    // valid key.
    bool Ok() const { return ok_; }
    const unsigned char* Bytes() const { return bytes_.data(); }

private:
    std::array<unsigned char, kKeySize> bytes_{};
    bool ok_ = false;
};

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }
unsigned char* Bytes(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

// Runs the cipher over input into output (same size; GCM adds no padding).
bool Transform(EVP_CIPHER_CTX* context, bool encrypt, std::string_view input, unsigned char* output) {
    // An empty input skips the loop and succeeds; the tag then covers the header alone. A text of
    // 2.5 GiB goes through as pieces of 1, 1 and 0.5 GiB.
    for (std::size_t done = 0; done < input.size();) {
        const std::size_t piece = std::min(kPieceSize, input.size() - done);
        int written = 0;
        const int ok = encrypt ? EVP_EncryptUpdate(context, output + done, &written, Bytes(input) + done,
                                                   static_cast<int>(piece))
                               : EVP_DecryptUpdate(context, output + done, &written, Bytes(input) + done,
                                                   static_cast<int>(piece));
        // GCM gives out as many bytes as it takes in, which is why one offset serves both input
        // and output.
        if (ok != 1 || static_cast<std::size_t>(written) != piece) return false;
        done += piece;
    }
    return true;
}

// Starts the cipher with key and nonce and feeds the header as authenticated data.
bool Start(EVP_CIPHER_CTX* context, bool encrypt, const DerivedKey& key, std::string_view header) {
    // The nonce is the last field of the header: 33 - 12 puts it at offset 21.
    const unsigned char* nonce = Bytes(header) + kHeaderSize - kNonceSize;
    int ignored = 0;
    if (encrypt) {
        // A null output pointer marks the input as authenticated data, which has to be fed before
        // any text. Opening must feed the same 33 bytes, or the tag will not match.
        return EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key.Bytes(), nonce) == 1 &&
               EVP_EncryptUpdate(context, nullptr, &ignored, Bytes(header), static_cast<int>(header.size())) == 1;
    }
    return EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key.Bytes(), nonce) == 1 &&
           EVP_DecryptUpdate(context, nullptr, &ignored, Bytes(header), static_cast<int>(header.size())) == 1;
}

}  // namespace

Outcome Seal(std::string_view password, std::string_view plain, std::string& sealed) {
    sealed.clear();
    if (password.empty()) return Outcome::NoPassword;
    if (password.size() > INT_MAX) return Outcome::CipherFailed;

    // Allocated at full size once, so the pointers and the view into it taken below stay valid. A
    // 5-byte text needs 33 + 5 + 16 = 54 bytes.
    std::string out(kHeaderSize + plain.size() + kTagSize, '\0');
    std::copy(kMagic.begin(), kMagic.end(), out.begin());
    out[kMagic.size()] = static_cast<char>(kVersion);
    unsigned char* salt = Bytes(out) + kMagic.size() + 1;
    // Salt and nonce lie side by side, so one call fills both: 28 bytes, at offsets 5 to 32.
    if (RAND_bytes(salt, static_cast<int>(kSaltSize + kNonceSize)) != 1) return Outcome::CipherFailed;

    const DerivedKey key(password, kVersion, salt);
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!key.Ok() || !context) return Outcome::CipherFailed;
    // Taken once magic, version, salt and nonce are all in place, because Start authenticates the
    // bytes as they stand.
    const std::string_view header(out.data(), kHeaderSize);
    unsigned char spare[EVP_MAX_BLOCK_LENGTH];  // GCM's final step writes nothing
    int ignored = 0;
    if (!Start(context.get(), true, key, header) ||
        !Transform(context.get(), true, plain, Bytes(out) + kHeaderSize) ||
        EVP_EncryptFinal_ex(context.get(), spare, &ignored) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                            Bytes(out) + kHeaderSize + plain.size()) != 1) {
        return Outcome::CipherFailed;
    }
    // Handed over only here, so `sealed` is empty after every failure.
    sealed = std::move(out);
    return Outcome::Ok;
}

Outcome Open(std::string_view password, std::string_view sealed, std::string& plain) {
    plain.clear();
    if (password.empty()) return Outcome::NoPassword;
    if (password.size() > INT_MAX) return Outcome::CipherFailed;
    // The shortest accepted input is 33 + 16 = 49 bytes, a sealed empty text. The size test also
    // keeps the subtraction for the body below from wrapping around.
    if (sealed.size() < kHeaderSize + kTagSize || sealed.substr(0, kMagic.size()) != kMagic) {
        return Outcome::NotSealed;
    }
    // Selects the key derivation. The byte belongs to the authenticated header, so changing a 2 to
    // a 1 ends in Rejected.
    const auto version = static_cast<unsigned char>(sealed[kMagic.size()]);
    if (version != kVersion && version != kFirstVersion) return Outcome::UnknownVersion;

    const std::string_view header = sealed.substr(0, kHeaderSize);
    // For 60 sealed bytes the body is 60 - 33 - 16 = 11 bytes at offsets 33 to 43, and the tag
    // takes 44 to 59.
    const std::string_view body = sealed.substr(kHeaderSize, sealed.size() - kHeaderSize - kTagSize);
    // A copy, because the control call takes a non-const pointer and `sealed` is a read-only view.
    std::string tag(sealed.substr(sealed.size() - kTagSize));

    const DerivedKey key(password, version, Bytes(header) + kMagic.size() + 1);
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!key.Ok() || !context) return Outcome::CipherFailed;
    std::string out(body.size(), '\0');
    unsigned char spare[EVP_MAX_BLOCK_LENGTH];
    int ignored = 0;
    // The text is decrypted before the tag has been compared, so until the final step succeeds it
    // stays in the local buffer.
    if (!Start(context.get(), false, key, header) || !Transform(context.get(), false, body, Bytes(out)) ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), Bytes(tag)) != 1) {
        OPENSSL_cleanse(out.data(), out.size());
        return Outcome::CipherFailed;
    }
    // The final step compares the tag. A wrong password and a changed file both fail here and look
    // the same.
    if (EVP_DecryptFinal_ex(context.get(), spare, &ignored) != 1) {
        // Nothing of an unauthenticated text is handed on.
        OPENSSL_cleanse(out.data(), out.size());
        return Outcome::Rejected;
    }
    plain = std::move(out);
    return Outcome::Ok;
}

}  // namespace filecrypt
