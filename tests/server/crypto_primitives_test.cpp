// The shared primitives: SM3, SM4-CBC, hex and Base64.

#include <gtest/gtest.h>

#include "server/controls/crypto_primitives.h"

namespace {

using controls::Bytes;

// Checks the decoding as it goes, so a mistyped constant is reported with its text. EXPECT is used
// because ASSERT needs a void function; the bytes come back even after a failure.
Bytes Hex(const std::string& hex) {
    Bytes bytes;
    EXPECT_TRUE(controls::HexDecode(hex, bytes)) << hex;
    return bytes;
}

TEST(Sm3, KnownDigests) {
    EXPECT_EQ(controls::HexEncode(controls::Sm3("abc")),
              "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0");
    // The input is 20 bytes and starts with NULs, so it is built with an explicit length. The
    // digest value isn't compared, just its size: 32 bytes give 64 hex digits.
    EXPECT_EQ(controls::HexEncode(controls::Sm3(std::string(16, '\0') + "abcd")).size(), 64u);
}

TEST(Sm4Cbc, KnownBlockAndPadding) {
    const Bytes key = Hex("0123456789abcdeffedcba9876543210");
    const Bytes zeroIv(16, '\0');
    Bytes cipher;
    // The key doubles as the plain text. With a zero IV the first CBC block is the bare cipher of
    // that block, so a single-block vector can be checked through the CBC call.
    ASSERT_TRUE(controls::Sm4CbcEncrypt(key, zeroIv, key, cipher));
    ASSERT_EQ(cipher.size(), 32u) << "a whole block of padding follows a whole block";
    EXPECT_EQ(controls::HexEncode(cipher.substr(0, 16)), "681edf34d206965e86b3e94f536e4246");

    Bytes plain;
    ASSERT_TRUE(controls::Sm4CbcDecrypt(key, zeroIv, cipher, plain));
    EXPECT_EQ(plain, key);
    // The lengths sit around the block edge: 0, 1 and 15 bytes fill one block of 16, while 17
    // bytes give (17 / 16 + 1) * 16 = 32.
    for (const Bytes& text : {Bytes(), Bytes("a"), Bytes(15, 'x'), Bytes(17, 'y')}) {
        ASSERT_TRUE(controls::Sm4CbcEncrypt(key, zeroIv, text, cipher));
        EXPECT_EQ(cipher.size(), (text.size() / 16 + 1) * 16);
        ASSERT_TRUE(controls::Sm4CbcDecrypt(key, zeroIv, cipher, plain));
        EXPECT_EQ(plain, text);
    }
}

TEST(Sm4Cbc, RefusesWhatItCannotUse) {
    const Bytes key(16, 'k');
    const Bytes iv(16, 'i');
    Bytes out;
    EXPECT_FALSE(controls::Sm4CbcEncrypt(Bytes(15, 'k'), iv, "x", out));
    EXPECT_FALSE(controls::Sm4CbcEncrypt(key, Bytes(17, 'i'), "x", out));
    Bytes cipher;
    ASSERT_TRUE(controls::Sm4CbcEncrypt(key, iv, "password", cipher));
    EXPECT_FALSE(controls::Sm4CbcDecrypt(key, iv, cipher.substr(0, 15), out)) << "not whole blocks";
    EXPECT_FALSE(controls::Sm4CbcDecrypt(key, iv, "", out));
    // A wrong key may by chance leave padding that looks valid, so a true result alone is no
    // failure; it fails when the old text comes back too.
    EXPECT_FALSE(controls::Sm4CbcDecrypt(Bytes(16, 'K'), iv, cipher, out) && out == "password");
}

TEST(Hex, BothDirections) {
    // The length 3 is needed because the leading NUL would otherwise end the literal at zero
    // bytes.
    EXPECT_EQ(controls::HexEncode(std::string("\x00\x9f\xff", 3)), "009fff");
    EXPECT_EQ(Hex("009FfF"), std::string("\x00\x9f\xff", 3));
    Bytes out;
    for (const char* bad : {"0", "0g", "zz", "0 "}) EXPECT_FALSE(controls::HexDecode(bad, out)) << bad;
}

TEST(Base64, KnownVectors) {
    const struct {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};
    // The lengths 0 to 6 cover each remainder by three: none gives no padding, one byte gives
    // "==", two give "=".
    for (const auto& c : cases) {
        EXPECT_EQ(controls::Base64Encode(c.plain), c.encoded);
        Bytes decoded;
        ASSERT_TRUE(controls::Base64Decode(c.encoded, decoded)) << c.encoded;
        EXPECT_EQ(decoded, c.plain);
    }
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    Bytes decoded;
    ASSERT_TRUE(controls::Base64Decode(controls::Base64Encode(all), decoded));
    EXPECT_EQ(decoded, all);
}

TEST(Base64, LineBreaksAllowedOtherCharactersNot) {
    Bytes out;
    ASSERT_TRUE(controls::Base64Decode("Zm9v\nYmFy\r\n", out));
    EXPECT_EQ(out, "foobar");
    // In order: a group cut short, a foreign character, too much padding, data after padding,
    // padding in front, and a character outside the standard alphabet.
    for (const char* bad : {"Zm9", "Zm9v!", "Z===", "Zg==Zg==", "=Zg=", "Zm-v"}) {
        EXPECT_FALSE(controls::Base64Decode(bad, out)) << bad;
    }
}

}  // namespace
