/*
 * Encrypts and decrypts a short block with an EVP key, in SM2 or RSA-OAEP. Both public calls go
 * through Transform and differ only in the OpenSSL init and work functions they pass. Nothing is
 * kept between calls, and the caller keeps ownership of the key.
 */
#include "components/password_envelope/key_wrap.h"

#include <openssl/rsa.h>

#include <memory>

namespace envelope {

namespace {

using KeyContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

// SM2 has no padding to choose, so it passes at once. For RSA both digests are set explicitly, and
// the two sides must agree on them. The context must already be initialised for its operation,
// hence the call after init in Transform.
bool ChoosePadding(CryptoMode mode, EVP_PKEY_CTX* context) {
    if (mode != CryptoMode::Rsa) return true;
    return EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING) > 0 &&
           EVP_PKEY_CTX_set_rsa_oaep_md(context, EVP_sha256()) > 0 &&
           EVP_PKEY_CTX_set_rsa_mgf1_md(context, EVP_sha256()) > 0;
}

const unsigned char* AsBytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

using Init = int (*)(EVP_PKEY_CTX*);
using Operation = int (*)(EVP_PKEY_CTX*, unsigned char*, std::size_t*, const unsigned char*, std::size_t);

// Encryption and decryption share their steps: context, padding, size, work.
bool Transform(CryptoMode mode, EVP_PKEY* key, Init init, Operation operation, std::string_view input, Bytes& output) {
    // Emptied first so that a failure leaves no old bytes; input must therefore not view output.
    output.clear();
    if (!KeySuitsMode(mode, key)) return false;
    KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr), &EVP_PKEY_CTX_free);
    if (!context || init(context.get()) <= 0 || !ChoosePadding(mode, context.get())) return false;
    std::size_t length = 0;
    if (operation(context.get(), nullptr, &length, AsBytes(input), input.size()) <= 0) return false;
    Bytes result(length, '\0');
    if (operation(context.get(), reinterpret_cast<unsigned char*>(result.data()), &length, AsBytes(input),
                  input.size()) <= 0)
        return false;
    // The size query gives an upper bound: a 2048-bit RSA key answers 256 when decrypting, while K
    // || Rs has 32 bytes.
    result.resize(length);
    output = std::move(result);
    return true;
}

}  // namespace

bool KeySuitsMode(CryptoMode mode, const EVP_PKEY* key) {
    if (key == nullptr) return false;
    return mode == CryptoMode::Sm2 ? EVP_PKEY_is_a(key, "SM2") == 1 : EVP_PKEY_is_a(key, "RSA") == 1;
}

bool WrapKeyBlock(CryptoMode mode, EVP_PKEY* publicKey, std::string_view block, Bytes& wrapped) {
    return Transform(mode, publicKey, EVP_PKEY_encrypt_init, EVP_PKEY_encrypt, block, wrapped);
}

bool UnwrapKeyBlock(CryptoMode mode, EVP_PKEY* privateKey, std::string_view wrapped, Bytes& block) {
    return Transform(mode, privateKey, EVP_PKEY_decrypt_init, EVP_PKEY_decrypt, wrapped, block);
}

}  // namespace envelope
