/*
 * Builds a PKCS#7 SignedData structure field by field and writes it as PEM. The signer info is
 * filled in first: identity and algorithms, then the signed attributes with the digest of the
 * data, then the signature over those attributes. Only then is it attached to the outer structure,
 * followed by the certificate and, unless detached, the data. The signature thus covers the data
 * only indirectly, through the digest attribute.
 */
#include "kavrobank/pkcs7_signed_data.h"

#include "kavrobank/kavrobank_api.h"
#include "kavrobank/openssl_handles.h"
#include "kavrobank/sm2_signature.h"
#include "kavrobank/sm_algorithms.h"

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

namespace kavro {

namespace {

struct SignerInfoFree {
    void operator()(PKCS7_SIGNER_INFO* signer) const { PKCS7_SIGNER_INFO_free(signer); }
};
using SignerInfoPtr = std::unique_ptr<PKCS7_SIGNER_INFO, SignerInfoFree>;

struct OpenSslBytesFree {
    void operator()(unsigned char* bytes) const { OPENSSL_free(bytes); }
};
using OpenSslBytes = std::unique_ptr<unsigned char, OpenSslBytesFree>;

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// Version, signer identification and algorithms.
bool DescribeSigner(PKCS7_SIGNER_INFO* signer, X509* certificate) {
    // The copy is made before the old serial is freed, so a failed copy leaves the signer info
    // intact and still freeable by its owner.
    ASN1_INTEGER* serial = ASN1_INTEGER_dup(X509_get0_serialNumber(certificate));
    if (serial == nullptr) return false;
    ASN1_INTEGER_free(signer->issuer_and_serial->serial);
    signer->issuer_and_serial->serial = serial;
    // V_ASN1_NULL writes an explicit NULL parameter for SM3, while V_ASN1_UNDEF leaves the
    // parameters out for the signature algorithm.
    return ASN1_INTEGER_set(signer->version, 1) == 1 &&
           X509_NAME_set(&signer->issuer_and_serial->issuer, X509_get_issuer_name(certificate)) == 1 &&
           X509_ALGOR_set0(signer->digest_alg, OBJ_nid2obj(NID_sm3), V_ASN1_NULL, nullptr) == 1 &&
           X509_ALGOR_set0(signer->digest_enc_alg, OBJ_nid2obj(NID_SM2_with_SM3), V_ASN1_UNDEF, nullptr) == 1;
}

bool AddSignedAttributes(PKCS7_SIGNER_INFO* signer, std::string_view data) {
    const std::string digest = Sm3Digest(data);
    // An empty digest string counts as failure. The null arguments select libcrypto's defaults:
    // the plain data content type and the current time.
    return !digest.empty() && PKCS7_add_attrib_content_type(signer, nullptr) == 1 &&
           PKCS7_add0_attrib_signing_time(signer, nullptr) == 1 &&
           PKCS7_add1_attrib_digest(signer, Bytes(digest), static_cast<int>(digest.size())) == 1;
}

// The SM2 signature over the DER of the signed attributes, as a SET OF.
bool SignAttributes(PKCS7_SIGNER_INFO* signer, EVP_PKEY* key) {
    unsigned char* derBytes = nullptr;
    const int derLength =
        ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(signer->auth_attr), &derBytes, ASN1_ITEM_rptr(PKCS7_ATTR_SIGN));
    const OpenSslBytes der(derBytes);
    if (derLength <= 0) return false;

    std::string signature;
    if (!Sm2Sign(key, std::string_view(reinterpret_cast<const char*>(der.get()), static_cast<std::size_t>(derLength)),
                 signature))
        return false;
    return ASN1_OCTET_STRING_set(signer->enc_digest, reinterpret_cast<const unsigned char*>(signature.data()),
                                 static_cast<int>(signature.size())) == 1;
}

}  // namespace

int SignedDataPem(std::string_view data, X509* certificate, EVP_PKEY* key, bool detached, std::string& pem) {
    // A key that does not belong to the certificate would give a signature nobody could verify
    // with it.
    if (certificate == nullptr || X509_check_private_key(certificate, key) != 1) return kSigningFailed;
    Pkcs7Ptr signedData(PKCS7_new());
    if (!signedData || PKCS7_set_type(signedData.get(), NID_pkcs7_signed) != 1 ||
        PKCS7_content_new(signedData.get(), NID_pkcs7_data) != 1)
        return kNoWorkingObject;

    SignerInfoPtr signer(PKCS7_SIGNER_INFO_new());
    if (!signer) return kNoWorkingObject;
    // The order matters: the attributes must be complete before they are signed, as a later change
    // would invalidate the signature.
    if (!DescribeSigner(signer.get(), certificate) || !AddSignedAttributes(signer.get(), data) ||
        !SignAttributes(signer.get(), key))
        return kSigningFailed;
    // Ownership passes only on success, so until then the handle still frees the signer info.
    if (PKCS7_add_signer(signedData.get(), signer.get()) != 1) return kSigningFailed;
    signer.release();  // now owned by the signed data
    // This takes its own reference, so the caller keeps and frees its certificate as before.
    if (PKCS7_add_certificate(signedData.get(), certificate) != 1) return kSigningFailed;

    if (detached) {
        // Drops the content from the structure; a verifier then has to supply the same bytes to
        // match the digest attribute.
        PKCS7_set_detached(signedData.get(), 1);
    } else if (ASN1_OCTET_STRING_set(signedData->d.sign->contents->d.data, Bytes(data),
                                     static_cast<int>(data.size())) != 1) {
        return kNoWorkingObject;
    }

    BioPtr output = OutputStream();
    if (!output) return kNoWorkingObject;
    if (PEM_write_bio_PKCS7(output.get(), signedData.get()) != 1) return kPkcs7PemFailed;
    pem = StreamText(output.get());
    return kOk;
}

}  // namespace kavro
