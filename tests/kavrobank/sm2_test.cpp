#include "crypto_fixtures.h"
#include "kavro_module.h"
#include "openssl_cli.h"

#include "kavrobank/sm2_signature.h"
#include "kavrobank/sm_algorithms.h"

// pem.h first: cms.h declares its PEM readers only after it.
#include <openssl/pem.h>

#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/objects.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace {

using kavro::BioPtr;
using kavro::EvpPkeyPtr;
using kavro_test::Kavro;
using kavro_test::KeyPair;
using kavro_test::NewKeyPair;

std::string GroupName(const EVP_PKEY* key) {
    char name[64] = {};
    std::size_t length = 0;
    if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof name, &length) != 1) return {};
    return name;
}

std::string Oid(const ASN1_OBJECT* object) {
    char text[80] = {};
    OBJ_obj2txt(text, sizeof text, object, 1);
    return text;
}

std::string AsString(const ASN1_STRING* value) {
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                       static_cast<std::size_t>(ASN1_STRING_length(value)));
}

TEST(Sm2KeyPair, TextFormsParseBackToOneSm2Key) {
    const KeyPair pair = NewKeyPair();
    EXPECT_EQ(pair.publicPem.rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
    EXPECT_EQ(pair.privatePem.rfind("-----BEGIN EC PRIVATE KEY-----\n", 0), 0u);
    EXPECT_EQ(pair.privatePem.find("ENCRYPTED"), std::string::npos);

    EvpPkeyPtr publicKey = kavro_test::ParsePublicKey(pair.publicPem);
    EvpPkeyPtr privateKey = kavro_test::ParsePrivateKey(pair.privatePem);
    ASSERT_TRUE(publicKey && privateKey);
    EXPECT_TRUE(EVP_PKEY_is_a(publicKey.get(), "SM2"));
    EXPECT_EQ(GroupName(publicKey.get()), "SM2");
    EXPECT_EQ(GroupName(privateKey.get()), "SM2");
    EXPECT_EQ(kavro_test::PublicPoint(publicKey.get()), kavro_test::PublicPoint(privateKey.get()));

    EXPECT_NE(NewKeyPair().privatePem, pair.privatePem);
}

TEST(Sm2Signature, UsesTheStandardIdentifier) {
    const KeyPair pair = NewKeyPair();
    EvpPkeyPtr privateKey = kavro_test::ParsePrivateKey(pair.privatePem);
    EvpPkeyPtr publicKey = kavro_test::ParsePublicKey(pair.publicPem);
    const std::string data("body bytes\0with a zero", 22);

    std::string signature;
    ASSERT_TRUE(kavro::Sm2Sign(privateKey.get(), data, signature));
    EXPECT_TRUE(kavro::Sm2Verify(publicKey.get(), data, signature));
    EXPECT_FALSE(kavro::Sm2Verify(publicKey.get(), data + "x", signature));

    // A signature under libcrypto's own default (an empty identifier) is not
    // one of ours: the identifier really takes part.
    kavro::EvpMdCtxPtr plain(EVP_MD_CTX_new());
    std::size_t length = static_cast<std::size_t>(EVP_PKEY_get_size(privateKey.get()));
    std::string other(length, '\0');
    ASSERT_EQ(EVP_DigestSignInit(plain.get(), nullptr, EVP_sm3(), nullptr, privateKey.get()), 1);
    ASSERT_EQ(EVP_DigestSign(plain.get(), reinterpret_cast<unsigned char*>(other.data()), &length,
                             reinterpret_cast<const unsigned char*>(data.data()), data.size()),
              1);
    other.resize(length);
    EXPECT_FALSE(kavro::Sm2Verify(publicKey.get(), data, other));

    EXPECT_FALSE(kavro::Sm2Sign(nullptr, data, signature));
    EXPECT_FALSE(kavro::Sm2Verify(nullptr, data, signature));

    // The tool agrees, with the standard identifier only.
    EXPECT_TRUE(openssl_cli::SignatureVerifies(pair.publicPem, data, signature, openssl_cli::kStandardId));
    EXPECT_FALSE(openssl_cli::SignatureVerifies(pair.publicPem, data, signature, "8765432187654321"));
    EXPECT_FALSE(openssl_cli::SignatureVerifies(pair.publicPem, data, other, openssl_cli::kStandardId));
}

TEST(Sm2Signature, RsFormRoundTripsAndRefusesWhatIsNoSignature) {
    const KeyPair pair = NewKeyPair();
    EvpPkeyPtr privateKey = kavro_test::ParsePrivateKey(pair.privatePem);
    EvpPkeyPtr publicKey = kavro_test::ParsePublicKey(pair.publicPem);
    // Enough signatures that some r or s has a leading zero byte to pad.
    for (int i = 0; i < 64; ++i) {
        const std::string data = "data " + std::to_string(i);
        std::string der, rs, back;
        ASSERT_TRUE(kavro::Sm2Sign(privateKey.get(), data, der));
        ASSERT_TRUE(kavro::Sm2SignatureToRs(der, rs));
        ASSERT_EQ(rs.size(), 64u);
        ASSERT_TRUE(kavro::Sm2SignatureFromRs(rs, back));
        EXPECT_EQ(back, der);
        EXPECT_EQ(openssl_cli::RsToDer(rs), der) << "the test's own conversion agrees";
    }
    std::string out;
    EXPECT_FALSE(kavro::Sm2SignatureToRs("not DER", out));
    EXPECT_FALSE(kavro::Sm2SignatureFromRs(std::string(63, 'x'), out));
}

struct RequestResult {
    int rc;
    std::string pem;
};

RequestResult MakeRequest(const std::string& publicPem, const std::string& privatePem, const char* dn) {
    char sentinel = 0;
    char* request = &sentinel;
    const int rc = Kavro().GenerateCertRequest(publicPem.c_str(), privatePem.c_str(), dn, "SM3", &request);
    if (rc != kavro::kOk) {
        EXPECT_EQ(request, &sentinel) << "a failed request hands nothing out";
        return {rc, {}};
    }
    return {rc, kavro_test::TakeText(request)};
}

kavro::X509ReqPtr ParseRequest(const std::string& pem) {
    BioPtr in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return kavro::X509ReqPtr(PEM_read_bio_X509_REQ(in.get(), nullptr, nullptr, nullptr));
}

TEST(CertRequest, CarriesSubjectVersionAttributesAndAVerifyingSm3Signature) {
    const KeyPair pair = NewKeyPair();
    const RequestResult made = MakeRequest(pair.publicPem, pair.privatePem, "CN=ECSERVER");
    ASSERT_EQ(made.rc, kavro::kOk);
    EXPECT_EQ(made.pem.rfind("-----BEGIN CERTIFICATE REQUEST-----\n", 0), 0u);
    kavro::X509ReqPtr request = ParseRequest(made.pem);
    ASSERT_TRUE(request);

    EXPECT_EQ(X509_REQ_get_version(request.get()), 3);
    const std::vector<kavro_test::NameEntry> subject = {{"CN", "ECSERVER", V_ASN1_UTF8STRING}};
    EXPECT_EQ(kavro_test::EntriesOf(X509_REQ_get_subject_name(request.get())), subject);

    // Plain attributes with UTF8String values; DER keeps the set sorted, so
    // they are compared without regard to order.
    const std::map<std::string, std::string> expected = {
        {"subjectAltName", std::string("DNS:") + KAVRO_REQUEST_HOST},
        {"keyUsage", "digitalSignature, nonRepudiation"},
        {"extendedKeyUsage", "serverAuth, clientAuth"},
        {"nsComment", KAVRO_REQUEST_COMMENT},
    };
    std::map<std::string, std::string> attributes;
    for (int i = 0; i < X509_REQ_get_attr_count(request.get()); ++i) {
        X509_ATTRIBUTE* attribute = X509_REQ_get_attr(request.get(), i);
        const std::string name = OBJ_nid2sn(OBJ_obj2nid(X509_ATTRIBUTE_get0_object(attribute)));
        const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(attribute, 0);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->type, V_ASN1_UTF8STRING) << name;
        EXPECT_EQ(X509_ATTRIBUTE_count(attribute), 1) << name;
        attributes[name] = AsString(value->value.utf8string);
    }
    EXPECT_EQ(attributes, expected);

    const X509_ALGOR* algorithm = nullptr;
    X509_REQ_get0_signature(request.get(), nullptr, &algorithm);
    EXPECT_EQ(OBJ_obj2nid(algorithm->algorithm), NID_SM2_with_SM3);
    EVP_PKEY* requestKey = X509_REQ_get0_pubkey(request.get());
    // Signed with the standard identifier: libcrypto's empty default does not
    // verify it, the tool told the standard identifier does.
    EXPECT_NE(X509_REQ_verify(request.get(), requestKey), 1);
    EXPECT_TRUE(kavro::VerifyCertRequest(request.get(), requestKey));
    EXPECT_TRUE(openssl_cli::RequestVerifies(made.pem, openssl_cli::kStandardId));
    EXPECT_FALSE(openssl_cli::RequestVerifies(made.pem, "8765432187654321"));
    EXPECT_EQ(kavro_test::PublicPoint(requestKey),
              kavro_test::PublicPoint(kavro_test::ParsePublicKey(pair.publicPem).get()));
}

TEST(CertRequest, NameTextWithoutEntriesStillMakesARequest) {
    const KeyPair pair = NewKeyPair();
    const RequestResult made = MakeRequest(pair.publicPem, pair.privatePem, "CN=a=b");
    ASSERT_EQ(made.rc, kavro::kOk);
    kavro::X509ReqPtr request = ParseRequest(made.pem);
    ASSERT_TRUE(request);
    EXPECT_EQ(X509_NAME_entry_count(X509_REQ_get_subject_name(request.get())), 0);
}

TEST(CertRequest, FailuresHandNothingOut) {
    const KeyPair pair = NewKeyPair();
    const KeyPair other = NewKeyPair();
    const struct {
        const char* what;
        std::string publicPem;
        std::string privatePem;
        int rc;
    } cases[] = {
        {"public text is no key", "garbage", pair.privatePem, kavro::kKeyUnusable},
        {"public text is the private key", pair.privatePem, pair.privatePem, kavro::kKeyUnusable},
        {"private text is no key", pair.publicPem, "garbage", kavro::kKeyUnusable},
        {"private text is the public key", pair.publicPem, pair.publicPem, kavro::kKeyUnusable},
        // The key carries a public half that is not its own: the signed
        // request cannot verify and must not be handed out as good.
        {"request does not verify", pair.publicPem, kavro_test::WithForeignPublicKey(pair.privatePem, other.privatePem),
         kavro::kRequestNotVerified},
    };
    for (const auto& c : cases) EXPECT_EQ(MakeRequest(c.publicPem, c.privatePem, "CN=x").rc, c.rc) << c.what;
}

// A signer with its certificate and a PFX file holding both.
class Signing : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        keys_ = new KeyPair(NewKeyPair());
        certificate_ = new std::string(
            kavro_test::SelfSignedCertificate(keys_->privatePem, {{"C", "CN"}, {"O", "Signer"}, {"CN", "ECSERVER"}}));
        pfxPath_ = new std::string(kavro_test::TempPath("signer.pfx"));
        kavro_test::WritePfx(*pfxPath_, keys_->privatePem, *certificate_, kPassword);
    }
    static void TearDownTestSuite() {
        std::remove(pfxPath_->c_str());
        delete keys_;
        delete certificate_;
        delete pfxPath_;
    }

    struct Signed {
        int rc;
        std::string text;
    };

    static Signed Sign(bool byPfx, int type, const std::string& data) {
        char sentinel = 0;
        char* signature = &sentinel;
        const int length = static_cast<int>(data.size());
        const int rc = byPfx ? Kavro().SignDataByPfx(type, "SM2", data.data(), length, pfxPath_->c_str(), kPassword,
                                                     "SM3", &signature)
                             : Kavro().SignData(type, "SM2", data.data(), length, certificate_->c_str(),
                                                keys_->privatePem.c_str(), "SM3", &signature);
        if (rc != kavro::kOk) {
            EXPECT_EQ(signature, &sentinel);
            return {rc, {}};
        }
        return {rc, kavro_test::TakeText(signature)};
    }

    static int SignWithPfxFile(const std::string& path, const char* password) {
        char* signature = nullptr;
        const int rc = Kavro().SignDataByPfx(0, "SM2", "data", 4, path.c_str(), password, "SM3", &signature);
        Kavro().FreeMemory(signature);
        return rc;
    }

    static int SignWithTexts(int type, const std::string& certificate, const std::string& key) {
        char* signature = nullptr;
        const int rc = Kavro().SignData(type, "SM2", "data", 4, certificate.c_str(), key.c_str(), "SM3", &signature);
        Kavro().FreeMemory(signature);
        return rc;
    }

    // What a verifier finds in a "PKCS7" PEM made by the library.
    struct SignedDataFacts {
        std::optional<std::string> content;  // none when detached
        bool certificateIncluded = false;
        bool signerNamesCertificate = false;
        std::string digestAlgorithm;
        std::string signatureAlgorithm;
        int attributeCount = 0;
        bool contentTypeIsData = false;
        bool hasSigningTime = false;
        std::string messageDigest;
        bool signatureVerifies = false;
    };

    static SignedDataFacts Inspect(const std::string& pem) {
        SignedDataFacts facts;
        EXPECT_EQ(pem.rfind("-----BEGIN PKCS7-----\n", 0), 0u);
        BioPtr in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
        kavro::Pkcs7Ptr p7(PEM_read_bio_PKCS7(in.get(), nullptr, nullptr, nullptr));
        if (!p7 || !PKCS7_type_is_signed(p7.get())) return facts;
        const PKCS7_SIGNED* signedData = p7->d.sign;
        if (OBJ_obj2nid(signedData->contents->type) == NID_pkcs7_data && signedData->contents->d.data != nullptr)
            facts.content = AsString(signedData->contents->d.data);

        kavro::X509Ptr certificate = kavro_test::ParseCertificate(*certificate_);
        facts.certificateIncluded =
            sk_X509_num(signedData->cert) == 1 && X509_cmp(sk_X509_value(signedData->cert, 0), certificate.get()) == 0;
        if (sk_X509_ALGOR_num(signedData->md_algs) == 1)
            facts.digestAlgorithm = Oid(sk_X509_ALGOR_value(signedData->md_algs, 0)->algorithm);

        STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(p7.get());
        if (sk_PKCS7_SIGNER_INFO_num(signers) != 1) return facts;
        PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(signers, 0);
        facts.signerNamesCertificate =
            ASN1_INTEGER_get(signer->version) == 1 &&
            X509_NAME_cmp(signer->issuer_and_serial->issuer, X509_get_issuer_name(certificate.get())) == 0 &&
            ASN1_INTEGER_cmp(signer->issuer_and_serial->serial, X509_get0_serialNumber(certificate.get())) == 0;
        if (Oid(signer->digest_alg->algorithm) != facts.digestAlgorithm) facts.digestAlgorithm = "mismatch";
        facts.signatureAlgorithm = Oid(signer->digest_enc_alg->algorithm);

        facts.attributeCount = sk_X509_ATTRIBUTE_num(signer->auth_attr);
        const ASN1_TYPE* contentType = PKCS7_get_signed_attribute(signer, NID_pkcs9_contentType);
        facts.contentTypeIsData = contentType != nullptr && contentType->type == V_ASN1_OBJECT &&
                                  OBJ_obj2nid(contentType->value.object) == NID_pkcs7_data;
        facts.hasSigningTime = PKCS7_get_signed_attribute(signer, NID_pkcs9_signingTime) != nullptr;
        const ASN1_TYPE* digest = PKCS7_get_signed_attribute(signer, NID_pkcs9_messageDigest);
        if (digest != nullptr && digest->type == V_ASN1_OCTET_STRING) facts.messageDigest = AsString(digest->value.octet_string);

        unsigned char* der = nullptr;
        const int derLength = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(signer->auth_attr), &der,
                                            ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
        facts.signatureVerifies =
            derLength > 0 &&
            kavro::Sm2Verify(X509_get0_pubkey(certificate.get()),
                             std::string_view(reinterpret_cast<const char*>(der), static_cast<std::size_t>(derLength)),
                             AsString(signer->enc_digest));
        OPENSSL_free(der);
        return facts;
    }

    // libcrypto's own CMS verifier, as a second opinion on the structure and
    // on the message digest against the data given. Its SM2 check would use
    // libcrypto 3.0's empty identifier, so the signature itself is checked by
    // Inspect with the system's identifier.
    static bool CmsVerifies(const std::string& pem, const std::string& data, bool detached) {
        BioPtr in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
        std::unique_ptr<CMS_ContentInfo, kavro::OpenSslFree<CMS_ContentInfo_free>> cms(
            PEM_read_bio_CMS(in.get(), nullptr, nullptr, nullptr));
        BioPtr content(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
        return cms && CMS_verify(cms.get(), nullptr, nullptr, detached ? content.get() : nullptr, nullptr,
                                 CMS_NO_SIGNER_CERT_VERIFY | CMS_NO_ATTR_VERIFY | CMS_BINARY) == 1;
    }

    // Does the Base64 r||s verify, by the tool, as the SM2 signature of the data?
    static bool RawSignatureVerifies(const std::string& text, const std::string& data) {
        std::string rs;
        if (text.size() != 88 || !kavro::Base64Decode(text, rs) || rs.size() != 64) return false;
        return openssl_cli::SignatureVerifies(keys_->publicPem, data, openssl_cli::RsToDer(rs), openssl_cli::kStandardId);
    }

    // The signer info as the tool parses it: the signature over the signed
    // attributes (as a SET) verifies, and messageDigest is SM3 of the data.
    static void ExpectToolAcceptsSignerInfo(const std::string& pem, const std::string& data) {
        openssl_cli::SignerInfoParts parts;
        ASSERT_TRUE(openssl_cli::ParseSignerInfo(pem, parts));
        EXPECT_EQ(parts.messageDigestHex, openssl_cli::Sm3Hex(data));
        EXPECT_NE(parts.messageDigestHex, openssl_cli::Sm3Hex(data + "x"));
        EXPECT_TRUE(openssl_cli::SignatureVerifies(keys_->publicPem, parts.signedAttributesAsSet, parts.signatureDer,
                                                   openssl_cli::kStandardId));
        std::string altered = parts.signedAttributesAsSet;
        altered.back() = static_cast<char>(altered.back() ^ 1);
        EXPECT_FALSE(openssl_cli::SignatureVerifies(keys_->publicPem, altered, parts.signatureDer,
                                                    openssl_cli::kStandardId));
    }

    static constexpr const char* kPassword = "pfx-secret";
    static KeyPair* keys_;
    static std::string* certificate_;
    static std::string* pfxPath_;
};

KeyPair* Signing::keys_ = nullptr;
std::string* Signing::certificate_ = nullptr;
std::string* Signing::pfxPath_ = nullptr;

// Binary data with line ends and zero bytes: signed as given, not as text.
const std::string kData("line one\nline two\r\n\0\xFF end", 25);

TEST_F(Signing, Pkcs7EmbeddedAndDetachedVerifyAgainstTheData) {
    for (const bool byPfx : {false, true}) {
        for (const int type : {0, 1}) {
            SCOPED_TRACE(std::string(byPfx ? "pfx" : "pem") + " type " + std::to_string(type));
            const Signed made = Sign(byPfx, type, kData);
            ASSERT_EQ(made.rc, kavro::kOk);
            const SignedDataFacts facts = Inspect(made.text);
            if (type == 0) {
                ASSERT_TRUE(facts.content.has_value());
                EXPECT_EQ(*facts.content, kData);
            } else {
                EXPECT_FALSE(facts.content.has_value());
            }
            EXPECT_TRUE(facts.certificateIncluded);
            EXPECT_TRUE(facts.signerNamesCertificate);
            EXPECT_EQ(facts.digestAlgorithm, "1.2.156.10197.1.401");
            EXPECT_EQ(facts.signatureAlgorithm, "1.2.156.10197.1.501");
            EXPECT_EQ(facts.attributeCount, 3);
            EXPECT_TRUE(facts.contentTypeIsData);
            EXPECT_TRUE(facts.hasSigningTime);
            EXPECT_EQ(facts.messageDigest, kavro::Sm3Digest(kData));
            EXPECT_TRUE(facts.signatureVerifies);
            EXPECT_TRUE(CmsVerifies(made.text, kData, type == 1));
            ExpectToolAcceptsSignerInfo(made.text, kData);
            if (type == 1) {
                EXPECT_FALSE(CmsVerifies(made.text, kData + "x", true));
            }
        }
    }
    // Empty data is data too.
    const Signed empty = Sign(false, 1, "");
    ASSERT_EQ(empty.rc, kavro::kOk);
    EXPECT_EQ(Inspect(empty.text).messageDigest, kavro::Sm3Digest(""));
}

TEST_F(Signing, RawSignatureIsTheStandardSm2SignatureOfTheData) {
    for (const bool byPfx : {false, true}) {
        const Signed made = Sign(byPfx, 2, kData);
        ASSERT_EQ(made.rc, kavro::kOk);
        EXPECT_TRUE(RawSignatureVerifies(made.text, kData)) << made.text;
        EXPECT_FALSE(RawSignatureVerifies(made.text, kData + "x"));
    }
}

TEST_F(Signing, UnknownTypesAreRefused) {
    for (const bool byPfx : {false, true})
        for (const int type : {3, -1}) EXPECT_EQ(Sign(byPfx, type, kData).rc, kavro::kBadArgument) << type;
}

TEST_F(Signing, PfxFailures) {
    const std::string notPfx = kavro_test::TempPath("not.pfx");
    std::ofstream(notPfx) << "this is no PKCS#12 file";
    EXPECT_EQ(SignWithPfxFile(*pfxPath_, "wrong password"), kavro::kPfxNotOpened);
    EXPECT_EQ(SignWithPfxFile(kavro_test::TempPath("missing.pfx"), kPassword), kavro::kPfxFileUnreadable);
    EXPECT_EQ(SignWithPfxFile(notPfx, kPassword), kavro::kPfxNotPkcs12);
    std::remove(notPfx.c_str());
}

TEST_F(Signing, PemFailures) {
    const KeyPair stranger = NewKeyPair();
    const std::string p256 = kavro_test::P256PrivateKeyPem();
    const struct {
        const char* what;
        int type;
        std::string certificate;
        std::string key;
        int rc;
    } cases[] = {
        {"certificate is no certificate", 0, "garbage", keys_->privatePem, kavro::kCertificateUnreadable},
        {"key is no key", 0, *certificate_, "garbage", kavro::kPrivateKeyUnreadable},
        {"key is a public key", 2, *certificate_, keys_->publicPem, kavro::kPrivateKeyUnreadable},
        {"key of another curve", 2, *certificate_, p256, kavro::kPrivateKeyUnreadable},
        {"key does not match the certificate", 0, *certificate_, stranger.privatePem, kavro::kSigningFailed},
        {"key does not match the certificate, detached", 1, *certificate_, stranger.privatePem, kavro::kSigningFailed},
    };
    for (const auto& c : cases) EXPECT_EQ(SignWithTexts(c.type, c.certificate, c.key), c.rc) << c.what;
}

}  // namespace
