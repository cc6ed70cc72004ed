// The envelope's primitives: SM4-CBC, hex, and the password length both sides count.

#include <gtest/gtest.h>

#include "components/password_envelope/crypto_primitives.h"
#include "components/password_envelope/password_envelope.h"
#include "kavrobank/sm_algorithms.h"

namespace {

using envelope::Bytes;

// A bad digit is reported with EXPECT, since gtest's ASSERT macros return without a value and
// cannot stand in a function that returns one. The calling test then goes on with whatever bytes
// holds.
Bytes Hex(const std::string& hex) {
    Bytes bytes;
    EXPECT_TRUE(envelope::HexDecode(hex, bytes)) << hex;
    return bytes;
}

TEST(Sm4Cbc, KnownBlockAndPadding) {
    const Bytes key = Hex("0123456789abcdeffedcba9876543210");
    const Bytes zeroIv(16, '\0');
    Bytes cipher;
    // The key serves as its own plain text. With a zero IV the first CBC block equals the bare
    // cipher's output, so it can be compared with the known SM4 example block.
    ASSERT_TRUE(envelope::Sm4CbcEncrypt(key, zeroIv, key, cipher));
    ASSERT_EQ(cipher.size(), 32u) << "a whole block of padding follows a whole block";
    EXPECT_EQ(envelope::HexEncode(cipher.substr(0, 16)), "681edf34d206965e86b3e94f536e4246");

    Bytes plain;
    ASSERT_TRUE(envelope::Sm4CbcDecrypt(key, zeroIv, cipher, plain));
    EXPECT_EQ(plain, key);
    for (const Bytes& text : {Bytes(), Bytes("a"), Bytes(15, 'x'), Bytes(17, 'y')}) {
        ASSERT_TRUE(envelope::Sm4CbcEncrypt(key, zeroIv, text, cipher));
        // Padding is added even to a full block: 0, 1 and 15 bytes give 16, and 17 bytes give 32.
        EXPECT_EQ(cipher.size(), (text.size() / 16 + 1) * 16);
        ASSERT_TRUE(envelope::Sm4CbcDecrypt(key, zeroIv, cipher, plain));
        EXPECT_EQ(plain, text);
    }
}

TEST(Sm4Cbc, RefusesWhatItCannotUse) {
    const Bytes key(16, 'k');
    const Bytes iv(16, 'i');
    Bytes out;
    EXPECT_FALSE(envelope::Sm4CbcEncrypt(Bytes(15, 'k'), iv, "x", out));
    EXPECT_FALSE(envelope::Sm4CbcEncrypt(key, Bytes(17, 'i'), "x", out));
    Bytes cipher;
    ASSERT_TRUE(envelope::Sm4CbcEncrypt(key, iv, "password", cipher));
    EXPECT_FALSE(envelope::Sm4CbcDecrypt(key, iv, cipher.substr(0, 15), out)) << "not whole blocks";
    EXPECT_FALSE(envelope::Sm4CbcDecrypt(key, iv, "", out));
    // A wrong key can by chance leave valid padding, so a true result alone is no failure; the
    // original text coming back is.
    EXPECT_FALSE(envelope::Sm4CbcDecrypt(Bytes(16, 'K'), iv, cipher, out) && out == "password");
}

TEST(Hex, BothDirections) {
    // The explicit length 3 keeps the leading zero byte, at which a plain C string would end.
    EXPECT_EQ(envelope::HexEncode(std::string("\x00\x9f\xff", 3)), "009fff");
    EXPECT_EQ(Hex("009FfF"), std::string("\x00\x9f\xff", 3));
    Bytes out;
    for (const char* bad : {"0", "0g", "zz", "0 "}) EXPECT_FALSE(envelope::HexDecode(bad, out)) << bad;
}

TEST(PasswordLength, CountsCharactersNotBytes) {
    const struct {
        const char* text;
        std::size_t length;
    } cases[] = {{"", 0}, {"abc123", 6}, {"密码", 2}, {"a密b码c", 5}, {"😀x", 2}};
    // 密码 is six UTF-8 bytes and counts 2; the emoji is four bytes, two UTF-16 units, and counts 1.
    for (const auto& c : cases) EXPECT_EQ(envelope::PasswordLength(c.text), c.length) << c.text;
}

}  // namespace
