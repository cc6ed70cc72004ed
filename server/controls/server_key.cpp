/*
 * Turns the text of a server key into an OpenSSL key object and wraps key blocks with it. Reading
 * picks a parser by crypto mode and, for SM2, by whether the text looks like PEM; the parsers
 * return null on failure, and one check afterwards turns null or an unsuitable key into an
 * exception. The resulting object owns the key.
 */
#include "server/controls/server_key.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "components/password_envelope/cipher_error.h"
#include "components/password_envelope/key_wrap.h"

namespace controls {

using namespace envelope;

namespace {

constexpr std::size_t kCoordinateDigits = 64;

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

Bio MemoryBio(std::string_view text) {
    // The BIO reads the caller's characters in place without copying them, so the text must
    // outlive it; both readers finish with the BIO before they return.
    return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), &BIO_free);
}

EVP_PKEY* ReadPublicKeyPem(std::string_view text) {
    Bio bio = MemoryBio(text);
    return bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr;
}

EVP_PKEY* ReadCertificateKey(std::string_view text) {
    Bio bio = MemoryBio(text);
    if (!bio) return nullptr;
    std::unique_ptr<X509, decltype(&X509_free)> certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                            &X509_free);
    // X509_get_pubkey hands out its own reference, so the key stays valid after the certificate is
    // freed on return.
    return certificate ? X509_get_pubkey(certificate.get()) : nullptr;
}

// "X|Y", each coordinate 64 hex digits: the uncompressed point 04 || X || Y.
EVP_PKEY* ReadSm2Coordinates(std::string_view text) {
    // 64 + 1 + 64 = 129 characters with the bar at index 64. Checking this first keeps the index
    // and both substr calls within the text.
    if (text.size() != kCoordinateDigits * 2 + 1 || text[kCoordinateDigits] != '|') return nullptr;
    Bytes x;
    Bytes y;
    if (!HexDecode(text.substr(0, kCoordinateDigits), x) || !HexDecode(text.substr(kCoordinateDigits + 1), y))
        return nullptr;
    // 1 + 32 + 32 = 65 bytes. The builder keeps only a pointer to them until
    // OSSL_PARAM_BLD_to_param runs, so point must stay alive and unchanged until then.
    Bytes point = "\x04" + x + y;
    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> builder(OSSL_PARAM_BLD_new(),
                                                                            &OSSL_PARAM_BLD_free);
    if (!builder ||
        OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) != 1)
        return nullptr;
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(builder.get()),
                                                                   &OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return nullptr;
    return key;
}

bool IsPem(std::string_view text) { return text.find("-----BEGIN ") != std::string_view::npos; }

}  // namespace

std::unique_ptr<ServerKey> ServerKey::Read(int mode, std::string_view keyText) {
    // Checked before the cast, so the code below deals with just two modes; -1, the value for no
    // mode, ends here.
    if (mode != static_cast<int>(CryptoMode::Sm2) && mode != static_cast<int>(CryptoMode::Rsa))
        throw CipherError(kErrCryptoMode, "crypto mode " + std::to_string(mode));
    const auto cryptoMode = static_cast<CryptoMode>(mode);
    EVP_PKEY* key = nullptr;
    if (cryptoMode == CryptoMode::Sm2)
        key = IsPem(keyText) ? ReadPublicKeyPem(keyText) : ReadSm2Coordinates(keyText);
    else
        key = ReadCertificateKey(keyText);
    // A PEM public key can be of another algorithm, so parsing alone does not prove that it fits
    // the mode.
    if (key == nullptr || !KeySuitsMode(cryptoMode, key)) {
        // EVP_PKEY_free accepts null, so a failed parse and a rejected key share this path.
        EVP_PKEY_free(key);
        throw CipherError(kErrServerKey, cryptoMode == CryptoMode::Sm2 ? "no SM2 public key" : "no RSA certificate");
    }
    return std::unique_ptr<ServerKey>(new ServerKey(cryptoMode, key));
}

Bytes ServerKey::Wrap(std::string_view block) const {
    Bytes wrapped;
    if (!WrapKeyBlock(mode_, key_.get(), block, wrapped)) throw CipherError(kErrWrap, "key wrap failed");
    return wrapped;
}

}  // namespace controls
