#include "kavrobank/cert_request.h"

#include "kavrobank/distinguished_name.h"
#include "kavrobank/kavrobank_api.h"
#include "kavrobank/openssl_handles.h"
#include "kavrobank/sm2_keys.h"
#include "kavrobank/sm2_signature.h"

#include <openssl/crypto.h>
#include <openssl/pem.h>

#include <cstring>

#ifndef KAVRO_REQUEST_HOST
#error "KAVRO_REQUEST_HOST must name the bank host of the subjectAltName attribute"
#endif
#ifndef KAVRO_REQUEST_COMMENT
#error "KAVRO_REQUEST_COMMENT must give the nsComment text"
#endif

namespace kavro {

namespace {

// Request version 3 (not 0) is what the bank has always received.
constexpr long kRequestVersion = 3;

// Plain request attributes, not an extension request.
void AddAttributes(X509_REQ* request) {
    const struct {
        const char* name;
        const char* value;
    } attributes[] = {
        {"subjectAltName", "DNS:" KAVRO_REQUEST_HOST},
        {"keyUsage", "digitalSignature, nonRepudiation"},
        {"extendedKeyUsage", "serverAuth, clientAuth"},
        {"nsComment", KAVRO_REQUEST_COMMENT},
    };
    // The length is given: with -1 and a plain string type, libcrypto would
    // take the bytes for a string object.
    for (const auto& attribute : attributes)
        X509_REQ_add1_attr_by_txt(request, attribute.name, V_ASN1_UTF8STRING,
                                  reinterpret_cast<const unsigned char*>(attribute.value),
                                  static_cast<int>(std::strlen(attribute.value)));
}

}  // namespace

int MakeCertRequest(const char* publicKeyPem, const char* privateKeyPem, const char* dn, std::string& requestPem) {
    X509NamePtr subject(X509_NAME_new());
    if (!subject) return kNoWorkingObject;
    if (!AddNameEntries(dn, subject.get())) return kNameUnusable;

    X509ReqPtr request(X509_REQ_new());
    if (!request) return kNoWorkingObject;
    if (X509_REQ_set_version(request.get(), kRequestVersion) != 1 ||
        X509_REQ_set_subject_name(request.get(), subject.get()) != 1)
        return kNoWorkingObject;

    // The public key text must be readable, though the request takes its key
    // from the private key.
    EvpPkeyPtr publicKey;
    if (const int rc = ReadEcPublicKey(publicKeyPem, publicKey)) return rc;
    EvpPkeyPtr privateKey;
    if (const int rc = ReadEcPrivateKey(privateKeyPem, privateKey)) return rc;
    if (X509_REQ_set_pubkey(request.get(), privateKey.get()) != 1) return kNoWorkingObject;

    AddAttributes(request.get());
    if (!SignCertRequest(request.get(), privateKey.get())) return kRequestSigningFailed;

    BioPtr output = OutputStream();
    if (!output || PEM_write_bio_X509_REQ(output.get(), request.get()) != 1) return kNoWorkingObject;

    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    // A request whose signature does not verify is of no use to the bank.
    if (!VerifyCertRequest(request.get(), privateKey.get())) return kRequestNotVerified;
    requestPem = StreamText(output.get());
    return kOk;
}

}  // namespace kavro
