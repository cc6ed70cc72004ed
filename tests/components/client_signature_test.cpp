// The client signature made from a cloud-certificate index the way the
// certificate window stores it.

#include "components/safecom/bank_session.h"
#include "components/safecom/channel_failure.h"
#include "components/safecom/client_signature.h"
#include "kavrobank/sm2_keys.h"
#include "kavrobank/sm_algorithms.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include "openssl_cli.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace {

using safecom::ClientSignature;

// The machine text the private key's encryption key is derived from. Tests that expect a signature
// must encrypt and sign with the same text.
constexpr char kMachineInfo[] = "00-11-22-33-44-55|192.168.1.7|DISK0001|HOST";
// A fixed time handed to Sign, so the time header can be compared exactly without reading a clock.
constexpr std::int64_t kBankTime = 1798848000;

struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// A self-signed SM2 certificate and its private key as the certificate
// window stores them: the certificate's Base64 body, the key SM4-encrypted.
struct CloudCertificate {
    // The complete PEM text with its BEGIN and END lines; it forms the index's part before the
    // "|".
    std::string pem;
    // The private key's PEM encrypted under PrivateKeyKey(machineInfo); it forms the index's part
    // after the "|".
    std::string encryptedKey;
    // Kept as an object so tests can verify signatures with its public key and compare it with the
    // certificate sent.
    X509Ptr certificate;
};

// Each call generates a new key pair, so two results never fit each other even for the same
// machineInfo. The mismatch case below depends on that.
CloudCertificate MakeCloudCertificate(const std::string& machineInfo) {
    std::string publicPem, privatePem;
    EXPECT_EQ(kavro::GenerateSm2KeyPair(publicPem, privatePem), 0);
    kavro::EvpPkeyPtr key;
    EXPECT_EQ(kavro::ReadEcPrivateKey(privatePem.c_str(), key), 0);

    X509Ptr cert(X509_new());
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ECSERVER"), -1, -1, 0);
    // The issuer equals the subject, and the certificate is signed below with its own key, which
    // makes it self-signed.
    X509_set_issuer_name(cert.get(), name);
    X509_set_pubkey(cert.get(), key.get());
    EXPECT_GT(X509_sign(cert.get(), key.get(), EVP_sm3()), 0);

    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(out, cert.get());
    char* data = nullptr;
    // The data pointer leads into the BIO's own buffer, so the text is copied before the BIO is
    // freed.
    const long length = BIO_get_mem_data(out, &data);
    std::string pem(data, static_cast<std::size_t>(length));
    BIO_free(out);

    CloudCertificate result;
    result.pem = pem;
    EXPECT_TRUE(kavro::Sm4EncryptEcb(privatePem, safecom::PrivateKeyKey(machineInfo), result.encryptedKey));
    result.certificate = std::move(cert);
    return result;
}

// Checked by the openssl tool, with the standard identifier.
bool Verifies(X509* cert, const std::string& body, const std::string& signatureBase64) {
    std::string signature;
    // A signature that is not valid Base64 counts as one that does not verify.
    if (!kavro::Base64Decode(signatureBase64, signature)) return false;
    BIO* out = BIO_new(BIO_s_mem());
    // The tool takes a public key and not a certificate, so the key is taken out of the
    // certificate and written as PEM.
    PEM_write_bio_PUBKEY(out, X509_get0_pubkey(cert));
    char* data = nullptr;
    const long length = BIO_get_mem_data(out, &data);
    const std::string publicPem(data, static_cast<std::size_t>(length));
    BIO_free(out);
    return openssl_cli::SignatureVerifies(publicPem, body, signature, openssl_cli::kStandardId);
}

// Returns the first detail of the failure Sign throws, after checking its code. "?" stands for a
// failure without details and "" for no failure at all, so neither can be mistaken for an expected
// reason.
std::string UnusableReason(const std::string& body, const std::string& machineInfo) {
    try {
        ClientSignature::Sign(body, machineInfo, kBankTime);
    } catch (const safecom::Failure& failure) {
        EXPECT_EQ(failure.Code(), safecom::code::kClientCertUnusable);
        return failure.Details().empty() ? "?" : failure.Details().front();
    }
    return "";
}

// The index and the machine info are static state of ClientSignature, shared by the tests of a
// process. TearDown empties both, so a test starts without what an earlier one set.
class ClientSignatureTest : public ::testing::Test {
protected:
    void TearDown() override {
        ClientSignature::SetIndex("");
        ClientSignature::UseMachineInfo("");
    }
};

// The private key is decrypted when the index is handed over to a started
// channel, and never again per request; a new index decrypts its own.
TEST_F(ClientSignatureTest, KeyIsDecryptedOncePerIndexAtHandOver) {
    const CloudCertificate cloud = MakeCloudCertificate(kMachineInfo);
    // Must come before SetIndex: the key can be decrypted at hand-over only when the machine info
    // is already known.
    ClientSignature::UseMachineInfo(kMachineInfo);
    // The counter runs on through the whole process, so the test compares against its value at the
    // start and not against zero.
    const std::size_t before = ClientSignature::Derivations();
    ClientSignature::SetIndex(cloud.pem + "|" + cloud.encryptedKey);
    EXPECT_EQ(ClientSignature::Derivations(), before + 1) << "at hand-over";
    for (int request = 0; request < 5; ++request)
        EXPECT_TRUE(ClientSignature::Sign("x", kMachineInfo, kBankTime).has_value());
    EXPECT_EQ(ClientSignature::Derivations(), before + 1) << "not per request";

    // Clearing the index drops the decrypted key too: handing over the very same index again costs
    // a second derivation, hence before + 2.
    ClientSignature::SetIndex("");
    EXPECT_FALSE(ClientSignature::Sign("x", kMachineInfo, kBankTime).has_value());
    ClientSignature::SetIndex(cloud.pem + "|" + cloud.encryptedKey);
    EXPECT_EQ(ClientSignature::Derivations(), before + 2);
    EXPECT_TRUE(ClientSignature::Sign("x", kMachineInfo, kBankTime).has_value());
    EXPECT_EQ(ClientSignature::Derivations(), before + 2);
}

// Having no index is not a failure: Sign returns an empty optional and does not throw, unlike for
// an index it cannot use.
TEST_F(ClientSignatureTest, NoIndexNoSignature) {
    ClientSignature::SetIndex("");
    EXPECT_FALSE(ClientSignature::Sign("<stream/>", kMachineInfo, kBankTime).has_value());
}

// Also true for an empty text, so the caller checks the length separately.
bool IsLowerHex(const std::string& text) {
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(ClientSignatureTest, SignsTimeNonceAndBodyWithTheStoredKey) {
    const CloudCertificate cloud = MakeCloudCertificate(kMachineInfo);
    ClientSignature::SetIndex(cloud.pem + "|" + cloud.encryptedKey);

    // The two escaped bytes are one GBK character and not valid UTF-8, so the signature has to
    // cover the body's bytes as they are, without conversion.
    const std::string body = "<?xml version=\"1.0\" encoding=\"GBK\"?><stream><a>\xD6\xD0</a></stream>";
    const auto headers = ClientSignature::Sign(body, kMachineInfo, kBankTime);
    ASSERT_TRUE(headers.has_value());
    EXPECT_EQ(headers->time, std::to_string(kBankTime));
    EXPECT_EQ(headers->nonce.size(), 32u);
    EXPECT_TRUE(IsLowerHex(headers->nonce)) << headers->nonce;
    // The layout is time, line break, nonce, line break, body. It is put together by hand here so
    // that SignedBytes is checked against something other than itself.
    const std::string signedBytes = std::to_string(kBankTime) + "\n" + headers->nonce + "\n" + body;
    EXPECT_EQ(safecom::SignedBytes(headers->time, headers->nonce, body), signedBytes);
    EXPECT_TRUE(Verifies(cloud.certificate.get(), signedBytes, headers->signature));
    // Each entry changes or leaves out part of the signed bytes. If one verified, that part would
    // not be covered by the signature.
    const struct {
        const char* what;
        std::string bytes;
    } others[] = {
        {"the body alone", body},
        {"another body", signedBytes + " "},
        {"another time", std::to_string(kBankTime + 1) + "\n" + headers->nonce + "\n" + body},
        {"another nonce", std::to_string(kBankTime) + "\n" + std::string(32, '0') + "\n" + body},
    };
    for (const auto& other : others)
        EXPECT_FALSE(Verifies(cloud.certificate.get(), other.bytes, headers->signature)) << other.what;

    // Every request gets a nonce of its own.
    const auto again = ClientSignature::Sign(body, kMachineInfo, kBankTime);
    // Same body and same time as before, so only the nonce can make the two requests differ.
    ASSERT_TRUE(again.has_value());
    EXPECT_NE(again->nonce, headers->nonce);

    // X-Qn-Cert is the certificate's DER in Base64.
    std::string der;
    ASSERT_TRUE(kavro::Base64Decode(headers->certificate, der));
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    // d2i_X509 moves the pointer it is given, so it works on a cursor and the string stays
    // untouched.
    X509Ptr sent(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    ASSERT_TRUE(sent);
    EXPECT_EQ(X509_cmp(sent.get(), cloud.certificate.get()), 0);
}

TEST_F(ClientSignatureTest, CertificateBodyWithoutAClosingLineBreakIsRead) {
    // The sign-on window puts the stored body between the PEM lines as it is.
    const CloudCertificate cloud = MakeCloudCertificate(kMachineInfo);
    // Drops the BEGIN line, then everything from the END line on, then the trailing line breaks.
    // In the rebuilt PEM the END line follows the last Base64 character directly on the same line.
    std::string body = cloud.pem.substr(cloud.pem.find('\n') + 1);
    body = body.substr(0, body.find("-----END"));
    while (!body.empty() && body.back() == '\n') body.pop_back();
    const std::string pem = "-----BEGIN CERTIFICATE-----\n" + body + "-----END CERTIFICATE-----\n";
    ClientSignature::SetIndex(pem + "|" + cloud.encryptedKey);
    EXPECT_TRUE(ClientSignature::Sign("x", kMachineInfo, kBankTime).has_value());
}

TEST_F(ClientSignatureTest, UnusableIndexesFailWithTheirReason) {
    const CloudCertificate cloud = MakeCloudCertificate(kMachineInfo);
    // Encrypted for the same machine info, so its key decrypts properly and the last case fails
    // only at the comparison with the certificate.
    const CloudCertificate other = MakeCloudCertificate(kMachineInfo);
    struct Case {
        std::string index;
        std::string machineInfo;
        const char* reason;
    };
    // The cases cover an index without "|", an empty key part, a key encrypted for other machine
    // info, a key text missing its first character, an unreadable certificate, and a good key of
    // another certificate.
    const Case cases[] = {
        {cloud.pem, kMachineInfo, "certificate index"},
        {cloud.pem + "|", kMachineInfo, "private key"},  // key file missing
        {cloud.pem + "|" + cloud.encryptedKey, "another machine", "private key"},
        {cloud.pem + "|" + cloud.encryptedKey.substr(1), kMachineInfo, "private key"},
        {"-----BEGIN CERTIFICATE-----\nnot base64!\n-----END CERTIFICATE-----\n|" + cloud.encryptedKey, kMachineInfo,
         "certificate"},
        {cloud.pem + "|" + other.encryptedKey, kMachineInfo, "key does not match certificate"},
    };
    // UseMachineInfo is not called here, so the machine info reaches the signature only through
    // Sign.
    for (const Case& c : cases) {
        ClientSignature::SetIndex(c.index);
        EXPECT_EQ(UnusableReason("x", c.machineInfo), c.reason) << c.reason;
    }
}

// A failed attempt must not stick to the index: after the wrong text is refused, the right one
// signs without a new SetIndex.
TEST_F(ClientSignatureTest, KeyIsDerivedAgainForAnotherMachineInfo) {
    const CloudCertificate cloud = MakeCloudCertificate(kMachineInfo);
    ClientSignature::SetIndex(cloud.pem + "|" + cloud.encryptedKey);
    EXPECT_EQ(UnusableReason("x", "wrong"), "private key");
    EXPECT_TRUE(ClientSignature::Sign("x", kMachineInfo, kBankTime).has_value());
}

// A request's time is the local clock moved by the offset the bank's last
// Date header showed, so a client whose clock is off still sends the bank's time.
TEST(BankClock, RequestTimeFollowsTheBanksDate) {
    // A bank ahead of the local clock, one behind it, and one in step. Ending with zero leaves the
    // shared offset at about none for later tests.
    for (const std::int64_t offset : {std::int64_t{3600}, std::int64_t{-7200}, std::int64_t{0}}) {
        SCOPED_TRACE(offset);
        // The local time is taken before and after to bracket the call. With before = 100 and an
        // offset of 3600, the bank's date is 3700 and the result must be at least 3699.
        const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
        safecom::BankSession::NoteBankDate(before + offset);
        const std::int64_t sent = safecom::BankSession::BankNow();
        const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
        // The local clock may tick between the calls: a second either way.
        EXPECT_GE(sent, before + offset - 1);
        EXPECT_LE(sent, after + offset + 1);
    }
}

// The 32-byte digest is folded into a 16-byte SM4 key by OR-ing its halves: key byte 0 is digest
// byte 0 | digest byte 16, so 0x0F and 0x30 would give 0x3F.
TEST(PrivateKeyKey, IsTheFoldOfTheSm3Digest) {
    const std::string digest = kavro::Sm3Digest(kMachineInfo);
    const std::string key = safecom::PrivateKeyKey(kMachineInfo);
    ASSERT_EQ(key.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
        // OR-ing two chars yields an int, which may be negative where char is signed; the casts
        // make both sides compare as plain bytes.
        EXPECT_EQ(static_cast<unsigned char>(key[i]),
                  static_cast<unsigned char>(digest[i] | digest[i + 16]));
    }
}

}  // namespace
