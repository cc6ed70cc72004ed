// The client side of the password control's cipher: the text layout, one
// key per exchange, both crypto modes, and what it refuses.

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <functional>
#include <memory>

#include "components/password_envelope/cipher_error.h"
#include "components/password_envelope/crypto_primitives.h"
#include "components/password_envelope/key_wrap.h"
#include "server/controls/password_cipher.h"
#include "components/password_envelope/password_envelope.h"
#include "kavrobank/sm_algorithms.h"

namespace {

using envelope::Bytes;
using envelope::CryptoMode;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Seals passwords with the client-side session and opens the results with private keys generated
// here, so both ends of the exchange are exercised without a server. A session is given the server
// key and then the server random before it can seal, and one fixed server random serves every
// successful seal. The opening side spells out the unwrapping, the IV derivation and the
// decryption in OpenSSL calls. The last two tests leave the session out and drive the envelope
// parser and the key wrapping directly.
constexpr const char* kServerRandom = "00112233445566778899aabbccddeeff";

// A bank key pair as the staging step makes it, with the public side in the
// form the control receives.
struct BankKeys {
    // A unique_ptr with a function pointer as deleter has no default constructor, so the deleter
    // must be named here.
    Key privateKey{nullptr, &EVP_PKEY_free};
    std::string publicText;
};

std::string PublicPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    // The pointer leads into the BIO's own memory and the text has no terminator, so the copy uses
    // the length and must be made before BIO_free.
    const long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return pem;
}

// Mode 0 takes the bare public key as PEM; the coordinates form of the same key comes from
// Sm2Coordinates.
BankKeys Sm2Keys() {
    BankKeys keys;
    keys.privateKey.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"));
    keys.publicText = PublicPem(keys.privateKey.get());
    return keys;
}

// Mode 1 takes a certificate rather than a bare key, so the RSA key is wrapped in a self-signed
// one that is valid for an hour from now.
BankKeys RsaKeys() {
    BankKeys keys;
    keys.privateKey.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048}));
    X509* certificate = X509_new();
    // The version field counts from zero, so 2 means X.509 version 3.
    X509_set_version(certificate, 2);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("bank"), -1, -1, 0);
    // The issuer equals the subject because the certificate is signed with its own key.
    X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, keys.privateKey.get());
    // Signing comes last: the signature covers the names, the validity and the public key, so a
    // later change to them would invalidate it.
    X509_sign(certificate, keys.privateKey.get(), EVP_sha256());
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    keys.publicText.assign(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    X509_free(certificate);
    return keys;
}

// "X|Y" in upper-case hex, as the sign-on window may hand the SM2 key over.
std::string Sm2Coordinates(EVP_PKEY* key) {
    // An uncompressed point: one prefix byte, then 32 bytes of X and 32 bytes of Y.
    unsigned char point[65];
    std::size_t length = 0;
    EXPECT_EQ(EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof(point), &length), 1);
    // Skipping the prefix byte leaves 64 bytes, which become 128 hex digits; the split at 64 then
    // puts X before the bar and Y after it.
    std::string hex = envelope::HexEncode(std::string(reinterpret_cast<char*>(point) + 1, 64));
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex.substr(0, 64) + "|" + hex.substr(64);
}

// Turns a refusal into its code so that it can stand in a table. Only CipherError is caught;
// another exception passes through and fails the test, and an action that throws nothing gives a
// text that matches no code.
std::string ErrorCodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const envelope::CipherError& error) {
        return error.Code();
    }
    return "no error";
}

// Opens a text with nothing but OpenSSL and the layout's description, so
// the layout is checked independently of the library's own helpers.
std::string OpenIndependently(const std::string& text, CryptoMode mode, EVP_PKEY* privateKey) {
    EXPECT_EQ(text.substr(0, 4), "QG1:");
    // The search starts behind the four characters of the prefix. With 32 hex digits of client
    // random the first colon is at index 36, so the random is the 32 characters from index 4; the
    // second colon parts the wrapped key from the sealed password.
    const std::size_t first = text.find(':', 4);
    const std::size_t second = text.find(':', first + 1);
    Bytes clientRandom;
    Bytes wrapped;
    Bytes sealed;
    EXPECT_TRUE(envelope::HexDecode(text.substr(4, first - 4), clientRandom));
    EXPECT_TRUE(kavro::Base64DecodeLines(text.substr(first + 1, second - first - 1), wrapped));
    EXPECT_TRUE(kavro::Base64DecodeLines(text.substr(second + 1), sealed));

    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_pkey(nullptr, privateKey, nullptr);
    EVP_PKEY_decrypt_init(context);
    // SM2 decryption needs no padding choice. For RSA both the OAEP digest and the MGF1 digest are
    // set to SHA-256, because OpenSSL's default is SHA-1 and the unwrap fails when they differ
    // from the sealing side.
    if (mode == CryptoMode::Rsa) {
        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING);
        EVP_PKEY_CTX_set_rsa_oaep_md(context, EVP_sha256());
        EVP_PKEY_CTX_set_rsa_mgf1_md(context, EVP_sha256());
    }
    // A 2048-bit RSA key works on 256 bytes, so 512 leave room. The length goes in as the capacity
    // and comes back as the size of the plain block.
    unsigned char block[512];
    std::size_t blockLength = sizeof(block);
    const int unwrapped = EVP_PKEY_decrypt(context, block, &blockLength,
                                           reinterpret_cast<const unsigned char*>(wrapped.data()), wrapped.size());
    EVP_PKEY_CTX_free(context);
    // The block must be exactly 32 bytes: 16 of SM4 session key, then 16 of server random.
    if (unwrapped != 1 || blockLength != 32) return "<unwrap failed>";
    const Bytes sessionKey(reinterpret_cast<char*>(block), 16);
    const Bytes serverRandom(reinterpret_cast<char*>(block) + 16, 16);
    Bytes expectedServerRandom;
    envelope::HexDecode(kServerRandom, expectedServerRandom);
    // The server random travels inside the wrapped block, which ties the text to the exchange it
    // was made for.
    EXPECT_EQ(serverRandom, expectedServerRandom);

    unsigned char digest[32];
    // The IV is not sent. Both sides derive it as the SM3 digest of client random followed by
    // server random, in that order; SM4-CBC reads only the first 16 of the 32 digest bytes.
    const Bytes joined = clientRandom + serverRandom;
    EVP_Digest(joined.data(), joined.size(), digest, nullptr, EVP_sm3(), nullptr);
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(cipher, EVP_sm4_cbc(), nullptr, reinterpret_cast<const unsigned char*>(sessionKey.data()),
                       digest);
    // One block more than the input, the room EVP_DecryptUpdate may need.
    std::string plain(sealed.size() + 16, '\0');
    int written = 0;
    int last = 0;
    EVP_DecryptUpdate(cipher, reinterpret_cast<unsigned char*>(plain.data()), &written,
                      reinterpret_cast<const unsigned char*>(sealed.data()), static_cast<int>(sealed.size()));
    const int finished = EVP_DecryptFinal_ex(cipher, reinterpret_cast<unsigned char*>(plain.data()) + written, &last);
    EVP_CIPHER_CTX_free(cipher);
    if (finished != 1) return "<decrypt failed>";
    // The padding is cut off here. "密码Pass12" is 12 bytes in UTF-8 and is sealed as one block of
    // 16; the update holds that block back and writes 0 bytes, the final call writes 12, and 12
    // remain.
    plain.resize(static_cast<std::size_t>(written + last));
    return plain;
}

TEST(PasswordCipher, TextFollowsTheLayoutInBothModes) {
    const struct {
        CryptoMode mode;
        BankKeys keys;
    } cases[] = {{CryptoMode::Sm2, Sm2Keys()}, {CryptoMode::Rsa, RsaKeys()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        controls::PasswordCipherSession session;
        // 16 random bytes as hex digits, present before a key or a server random is set.
        EXPECT_EQ(session.ClientRandom().size(), 32u);
        session.SetServerKey(static_cast<int>(c.mode), c.keys.publicText);
        session.SetServerRandom(kServerRandom);
        ASSERT_TRUE(session.IsReady());
        const std::string text = session.Seal("密码Pass12");
        // The client random stands readable in the text, since the other side needs it to derive
        // the IV.
        EXPECT_EQ(text.substr(4, 32), session.ClientRandom());
        EXPECT_EQ(OpenIndependently(text, c.mode, c.keys.privateKey.get()), "密码Pass12");
    }
}

TEST(PasswordCipher, SameTextWithinAnExchangeNewTextAfterIt) {
    const BankKeys keys = Sm2Keys();
    controls::PasswordCipherSession session;
    session.SetServerKey(0, keys.publicText);
    session.SetServerRandom(kServerRandom);
    const std::string first = session.Seal("Secret12");
    // SM2 encryption is randomised, so equal texts are possible only while the session keeps its
    // wrapped key instead of wrapping again for each seal.
    EXPECT_EQ(session.Seal("Secret12"), first) << "the change window compares texts";
    EXPECT_NE(session.Seal("Secret13"), first);
    // Sealing another password in between does not disturb what the exchange keeps.
    EXPECT_EQ(session.Seal("Secret12"), first);

    session.SetServerRandom(kServerRandom);  // a new session key
    // The server random has the same value as before, so the difference comes from the client's
    // side alone.
    EXPECT_NE(session.Seal("Secret12"), first);
    const std::string oldRandom = session.ClientRandom();
    session.BeginExchange();
    EXPECT_NE(session.ClientRandom(), oldRandom);
    EXPECT_FALSE(session.IsReady()) << "a new exchange waits for its server random";
    session.SetServerRandom(kServerRandom);
    // The server key was not set again: it outlasts BeginExchange, and only the server random has
    // to be supplied anew.
    EXPECT_EQ(OpenIndependently(session.Seal("Secret12"), CryptoMode::Sm2, keys.privateKey.get()), "Secret12");
}

TEST(PasswordCipher, Sm2KeyAsCoordinates) {
    const BankKeys keys = Sm2Keys();
    controls::PasswordCipherSession session;
    session.SetServerKey(0, Sm2Coordinates(keys.privateKey.get()));
    session.SetServerRandom(kServerRandom);
    EXPECT_EQ(OpenIndependently(session.Seal("Secret12"), CryptoMode::Sm2, keys.privateKey.get()), "Secret12");
}

TEST(PasswordCipher, Refusals) {
    const BankKeys sm2 = Sm2Keys();
    const BankKeys rsa = RsaKeys();
    // All cases share this session, so their order counts: the first one needs a session that has
    // neither key nor random.
    controls::PasswordCipherSession session;
    const struct {
        const char* what;
        std::function<void()> action;
        const char* code;
    } cases[] = {
        {"seal before the exchange", [&] { session.Seal("x"); }, envelope::kErrExchangeIncomplete},
        {"mode 2", [&] { session.SetServerKey(2, sm2.publicText); }, envelope::kErrCryptoMode},
        {"RSA certificate in mode 0", [&] { session.SetServerKey(0, rsa.publicText); }, envelope::kErrServerKey},
        {"SM2 key in mode 1", [&] { session.SetServerKey(1, sm2.publicText); }, envelope::kErrServerKey},
        {"no key at all", [&] { session.SetServerKey(0, "not a key"); }, envelope::kErrServerKey},
        {"coordinates too short", [&] { session.SetServerKey(0, std::string(64, 'A') + "|" + std::string(63, 'A')); },
         envelope::kErrServerKey},
        {"point not on the curve", [&] { session.SetServerKey(0, std::string(64, '0') + "|" + std::string(64, '1')); },
         envelope::kErrServerKey},
        {"short server random", [&] { session.SetServerRandom("0011"); }, envelope::kErrServerRandom},
        {"server random not hex", [&] { session.SetServerRandom(std::string(32, 'x')); }, envelope::kErrServerRandom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorCodeOf(c.action), c.code);
    }
    session.SetServerKey(0, sm2.publicText);
    // Also shows that the short and the non-hex random refused above left nothing behind that
    // would count as a server random.
    EXPECT_EQ(ErrorCodeOf([&] { session.Seal("x"); }), envelope::kErrExchangeIncomplete) << "no server random yet";
    session.SetServerRandom(kServerRandom);
    // These bytes are not valid UTF-8. The refusal does not spoil the session, as the next seal
    // with the same key and random succeeds.
    EXPECT_EQ(ErrorCodeOf([&] { session.Seal("\xff\xfe"); }), envelope::kErrPasswordText);
    EXPECT_EQ(ErrorCodeOf([&] { session.Seal("fine"); }), "no error");
}

TEST(PasswordEnvelope, ParsesOnlyTheExactLayout) {
    envelope::PasswordEnvelope envelope;
    envelope.clientRandom = Bytes(16, '\x11');
    // Plain words serve as key and ciphertext because parsing takes no key and judges the layout
    // alone.
    envelope.wrappedKey = "wrapped";
    envelope.sealedPassword = "sealed-password!";
    const std::string text = envelope::FormatEnvelope(envelope);
    envelope::PasswordEnvelope parsed;
    ASSERT_TRUE(envelope::ParseEnvelope(text, parsed));
    EXPECT_EQ(parsed.clientRandom, envelope.clientRandom);
    EXPECT_EQ(parsed.wrappedKey, envelope.wrappedKey);
    EXPECT_EQ(parsed.sealedPassword, envelope.sealedPassword);

    const std::string rc(32, '1');
    // A field left out and a field left empty are separate cases: without the last field the
    // colons give three parts, with an empty one still four.
    for (const std::string& bad : {
             std::string("QG2:") + rc + ":d3JhcHBlZA==:c2VhbGVk",
             std::string("QG1:") + rc.substr(1) + ":d3JhcHBlZA==:c2VhbGVk",
             std::string("QG1:") + std::string(32, 'g') + ":d3JhcHBlZA==:c2VhbGVk",
             std::string("QG1:") + rc + ":d3JhcHBlZA==",
             std::string("QG1:") + rc + "::c2VhbGVk",
             std::string("QG1:") + rc + ":d3JhcHBlZA==:",
             std::string("QG1:") + rc + ":d3JhcHBlZA==:c2VhbGVk:extra",
             std::string("QG1:") + rc + ":not*base64:c2VhbGVk",
             std::string("QG1"),
         }) {
        EXPECT_FALSE(envelope::ParseEnvelope(bad, parsed)) << bad;
    }
    EXPECT_TRUE(envelope::IsEnvelopeText(text));
    EXPECT_FALSE(envelope::IsEnvelopeText("0f3a9c"));
}

TEST(KeyWrap, UnwrapRefusesTheWrongKeyOrMode) {
    const BankKeys sm2 = Sm2Keys();
    const BankKeys other = Sm2Keys();
    const BankKeys rsa = RsaKeys();
    // 32 bytes, the size of a session key and a server random together.
    const Bytes block(32, '\x5a');
    Bytes wrapped;
    ASSERT_TRUE(envelope::WrapKeyBlock(CryptoMode::Sm2, sm2.privateKey.get(), block, wrapped));
    Bytes unwrapped;
    EXPECT_TRUE(envelope::UnwrapKeyBlock(CryptoMode::Sm2, sm2.privateKey.get(), wrapped, unwrapped));
    EXPECT_EQ(unwrapped, block);
    // An SM2 ciphertext carries a hash of its content, so a wrong key is noticed instead of
    // yielding a garbage block.
    EXPECT_FALSE(envelope::UnwrapKeyBlock(CryptoMode::Sm2, other.privateKey.get(), wrapped, unwrapped));
    EXPECT_FALSE(envelope::UnwrapKeyBlock(CryptoMode::Rsa, rsa.privateKey.get(), wrapped, unwrapped));
    // The key type must suit the mode when wrapping too, not only when unwrapping.
    EXPECT_FALSE(envelope::WrapKeyBlock(CryptoMode::Rsa, sm2.privateKey.get(), block, wrapped));
}

}  // namespace
