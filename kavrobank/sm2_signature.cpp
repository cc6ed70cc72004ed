/*
 * Makes and checks SM2 signatures with SM3, and recodes them between DER and fixed-width r||s.
 * Signing, and verifying plain data, go through one context setup, so the same identifier enters
 * the hash; verifying a certificate request passes that identifier through the request instead. No
 * state is kept between calls. Output strings are assigned only after the last step that can fail,
 * so a false result leaves them unchanged.
 */
#include "kavrobank/sm2_signature.h"

#include "kavrobank/openssl_handles.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/ec.h>

namespace kavro {

namespace {

using EcdsaSigPtr = std::unique_ptr<ECDSA_SIG, OpenSslFree<ECDSA_SIG_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, OpenSslFree<BN_free>>;

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// A digest context set up for SM3 and the default identifier. The key
// context it makes belongs to the digest context.
bool OpenDigestContext(EVP_MD_CTX* md, EVP_PKEY* key, bool sign) {
    // Lets callers pass a freshly made context without checking the allocation themselves.
    if (md == nullptr || key == nullptr) return false;
    EVP_PKEY_CTX* keyContext = nullptr;
    const int opened = sign ? EVP_DigestSignInit_ex(md, &keyContext, "SM3", nullptr, nullptr, key, nullptr)
                            : EVP_DigestVerifyInit_ex(md, &keyContext, "SM3", nullptr, nullptr, key, nullptr);
    // The identifier is hashed ahead of the message, so it has to be set after the init call and
    // before any data goes in. Signer and verifier must use the same one.
    return opened == 1 && keyContext != nullptr &&
           EVP_PKEY_CTX_set1_id(keyContext, kSm2DefaultId.data(), static_cast<int>(kSm2DefaultId.size())) == 1;
}

}  // namespace

bool Sm2Sign(EVP_PKEY* key, std::string_view data, std::string& signatureDer) {
    EvpMdCtxPtr context(EVP_MD_CTX_new());
    if (!OpenDigestContext(context.get(), key, true)) return false;
    std::size_t length = 0;
    // With a null output this only reports the largest possible size.
    if (EVP_DigestSign(context.get(), nullptr, &length, Bytes(data), data.size()) != 1) return false;
    std::string signature(length, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, Bytes(data),
                       data.size()) != 1)
        return false;
    // DER integers vary in length, so the result can be shorter than the reported maximum: 72
    // bytes at most for 32-byte values, but 70 when neither r nor s needs a leading zero byte.
    signature.resize(length);
    signatureDer = std::move(signature);
    return true;
}

bool Sm2Verify(EVP_PKEY* key, std::string_view data, std::string_view signatureDer) {
    // Refuses keys of type "EC" too, which the PEM readers accept.
    if (key == nullptr || !EVP_PKEY_is_a(key, "SM2")) return false;
    EvpMdCtxPtr context(EVP_MD_CTX_new());
    // Only 1 means a match; 0 is a mismatch and a negative value an error.
    return OpenDigestContext(context.get(), key, false) &&
           EVP_DigestVerify(context.get(), Bytes(signatureDer), signatureDer.size(), Bytes(data), data.size()) == 1;
}

bool Sm2SignatureToRs(std::string_view signatureDer, std::string& rs) {
    const unsigned char* cursor = Bytes(signatureDer);
    EcdsaSigPtr signature(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(signatureDer.size())));
    // Parsing moves the cursor to the end of the structure, so a cursor short of the input's end
    // means trailing bytes, which are refused.
    if (!signature || cursor != Bytes(signatureDer) + signatureDer.size()) return false;
    std::string pair(2 * kSm2CoordinateSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(pair.data());
    constexpr int kSize = static_cast<int>(kSm2CoordinateSize);
    // Padding keeps s at a fixed offset: an r of 31 significant bytes gets one zero byte in front.
    // A value too large for its half makes the call return -1.
    if (BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), out, kSize) != kSize ||
        BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), out + kSize, kSize) != kSize)
        return false;
    rs = std::move(pair);
    return true;
}

bool Sm2SignatureFromRs(std::string_view rs, std::string& signatureDer) {
    if (rs.size() != 2 * kSm2CoordinateSize) return false;
    constexpr int kSize = static_cast<int>(kSm2CoordinateSize);
    BignumPtr r(BN_bin2bn(Bytes(rs), kSize, nullptr));
    BignumPtr s(BN_bin2bn(Bytes(rs) + kSize, kSize, nullptr));
    EcdsaSigPtr signature(ECDSA_SIG_new());
    // The signature takes over both numbers only when this succeeds; on the failure path the
    // handles still free them.
    if (!r || !s || !signature || ECDSA_SIG_set0(signature.get(), r.get(), s.get()) != 1) return false;
    r.release();  // now owned by the signature
    s.release();
    unsigned char* der = nullptr;
    // Given a null pointer, libcrypto allocates the buffer itself, hence the copy and the
    // OPENSSL_free below.
    const int length = i2d_ECDSA_SIG(signature.get(), &der);
    if (length <= 0) return false;
    signatureDer.assign(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return true;
}

bool SignCertRequest(X509_REQ* request, EVP_PKEY* key) {
    EvpMdCtxPtr context(EVP_MD_CTX_new());
    // The return value is the signature length, not a plain 1, so success is tested as above zero.
    return OpenDigestContext(context.get(), key, true) && X509_REQ_sign_ctx(request, context.get()) > 0;
}

bool VerifyCertRequest(X509_REQ* request, EVP_PKEY* key) {
    if (request == nullptr || key == nullptr || !EVP_PKEY_is_a(key, "SM2")) return false;
    // The request does not carry the identifier in its encoding, so the one used for signing has
    // to be attached before verifying.
    ASN1_OCTET_STRING* id = ASN1_OCTET_STRING_new();
    if (id == nullptr || ASN1_OCTET_STRING_set(id, Bytes(kSm2DefaultId), static_cast<int>(kSm2DefaultId.size())) != 1) {
        // Freeing null is allowed, so one path covers both a failed allocation and a failed copy.
        ASN1_OCTET_STRING_free(id);
        return false;
    }
    X509_REQ_set0_distinguishing_id(request, id);  // the request owns it now
    return X509_REQ_verify(request, key) == 1;
}

}  // namespace kavro
