/*
 * Checks two Base64 layers against each other: the C++ functions in kavro, which refuse malformed
 * text, and the module's exports, which trim trailing zero bytes when encoding and decode
 * malformed text as far as they can. Export calls go through two helpers that turn returned
 * buffers into std::string. The length exports are tested beside the coders, because a caller
 * needs getDecodeLen to know how many bytes a decoded buffer holds.
 */
#include "kavro_module.h"

#include "kavrobank/sm_algorithms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using kavro_test::Kavro;

// The size travels separately from the pointer, so zero bytes inside the data reach the encoder.
std::string EncodeThroughExport(const std::string& data) {
    return kavro_test::TakeText(Kavro().base64_encode(static_cast<int>(data.size()), data.data()));
}

// The bytes the decoder hands out, with the zero byte it puts behind them.
std::string DecodeThroughExport(const char* text) {
    char* buffer = Kavro().base64_decode(text);
    EXPECT_NE(buffer, nullptr) << text;
    // getDecodeLen gives -1 for "=". Without the clamp, the size below would wrap round to 0 and
    // back() would be called on an empty string.
    const int length = std::max(0, Kavro().getDecodeLen(text));
    // The copy has to be made before FreeMemory, and it takes one byte more than the length so
    // that the closing zero can be checked and then dropped.
    std::string bytes(buffer, static_cast<std::size_t>(length) + 1);
    Kavro().FreeMemory(buffer);
    EXPECT_EQ(bytes.back(), '\0') << text;
    bytes.pop_back();
    return bytes;
}

const struct {
    const char* data;
    const char* text;
} kRfc4648[] = {
    {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
};

TEST(Base64, Rfc4648VectorsThroughLibraryAndExports) {
    for (const auto& c : kRfc4648) {
        EXPECT_EQ(kavro::Base64Encode(c.data), c.text);
        std::string decoded;
        EXPECT_TRUE(kavro::Base64Decode(c.text, decoded)) << c.text;
        EXPECT_EQ(decoded, c.data);

        EXPECT_EQ(EncodeThroughExport(c.data), c.text);
        // getEncodeLen reports how many input bytes will be encoded, not the length of the text:
        // "foobar" gives 6, although its Base64 text has 8 characters.
        EXPECT_EQ(Kavro().getEncodeLen(static_cast<int>(std::strlen(c.data)), c.data), static_cast<int>(std::strlen(c.data)));
        EXPECT_EQ(DecodeThroughExport(c.text), c.data);
    }
    // The explicit length is needed because the literal begins with a zero byte and would
    // otherwise make an empty string.
    const std::string binary("\x00\xFF\x10\x00\x80", 5);
    std::string back;
    ASSERT_TRUE(kavro::Base64Decode(kavro::Base64Encode(binary), back));
    EXPECT_EQ(back, binary);
}

TEST(Base64, StrictDecoderRefusesMalformedText) {
    // The cases are an incomplete group, data after a pad, a foreign character, a group of pads
    // only, three pads, a line break and a leading pad.
    for (const char* text : {"Zm9", "Zm=v", "Zm9v!A==", "====", "Z===", "Zm9v\nYmFy", "=Zm9"}) {
        std::string data;
        EXPECT_FALSE(kavro::Base64Decode(text, data)) << text;
    }
}

TEST(Base64Exports, ZeroBytesAtTheEndAreNotEncoded) {
    const char data[] = {'h', 'e', 'l', 'l', 'o', 0, 0, 0};
    EXPECT_EQ(kavro_test::TakeText(Kavro().base64_encode(5, data)), "aGVsbG8=");
    EXPECT_EQ(kavro_test::TakeText(Kavro().base64_encode(8, data)), "aGVsbG8=");
    EXPECT_EQ(Kavro().getEncodeLen(8, data), 5);

    // Data of zero bytes only is trimmed to nothing, which yields an empty text and not a null
    // pointer.
    const char zeros[4] = {};
    EXPECT_EQ(Kavro().getEncodeLen(4, zeros), 0);
    EXPECT_EQ(kavro_test::TakeText(Kavro().base64_encode(4, zeros)), "");
    // A negative length counts as no data and gives 0, while a null pointer below gives -1.
    EXPECT_EQ(Kavro().getEncodeLen(-3, data), 0);

    const char inner[] = {'a', 0, 'b'};  // only the end is trimmed
    EXPECT_EQ(kavro_test::TakeText(Kavro().base64_encode(3, inner)), "YQBi");

    EXPECT_EQ(Kavro().getEncodeLen(5, nullptr), -1);
    EXPECT_EQ(Kavro().base64_encode(5, nullptr), nullptr);
}

// The length is three bytes for each whole group of four characters, less one for each '='
// wherever it stands. "QU=DREVG" gives 6 - 1 = 5, "QUJD==RE" gives 6 - 2 = 4, "QQ" has no whole
// group and gives 0, and "=" gives 0 - 1 = -1.
TEST(Base64Exports, DecodeLengthCountsAnyPadCharacter) {
    const struct {
        const char* text;
        int length;
    } cases[] = {
        {"aGVsbG8=", 5}, {"QQ==", 1}, {"QUJD", 3}, {"QU=DREVG", 5}, {"QUJD==RE", 4}, {"QQ", 0}, {"", 0}, {"=", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(Kavro().getDecodeLen(c.text), c.length) << c.text;
    EXPECT_EQ(Kavro().getDecodeLen(nullptr), -1);
}

// The expected bytes follow from the length rule above. "QQ==QUJD" decodes to six bytes, 'A', two
// zeros and "ABC", but its two pads reduce the length to 4, so only the first four are compared.
TEST(Base64Exports, DecoderForgivesWhatItCannotRead) {
    const struct {
        const char* text;
        std::string data;
    } cases[] = {
        {"aGVsbG8=", "hello"},
        {"QQ", ""},                             // shorter than one group
        {"Zm9vYmFyZm", "foobar"},               // characters after the last group are not decoded
        {"!!!!", std::string(3, '\0')},         // other characters count as zero
        {"QQ==QUJD", std::string("A\0\0A", 4)}, // "==" in the middle cuts the result
        {"=", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeThroughExport(c.text), c.data) << c.text;
    EXPECT_EQ(Kavro().base64_decode(nullptr), nullptr);
}

// This library decoder skips CR and LF but is otherwise strict: a padded group must be the last
// one, so "Zg==Zg==" is refused, and so is the '-' of the URL alphabet.
TEST(Base64Lines, LineBreaksAllowedOtherCharactersNot) {
    std::string out;
    ASSERT_TRUE(kavro::Base64DecodeLines("Zm9v\nYmFy\r\n", out));
    EXPECT_EQ(out, "foobar");
    for (const char* bad : {"Zm9", "Zm9v!", "Z===", "Zg==Zg==", "=Zg=", "Zm-v"}) {
        EXPECT_FALSE(kavro::Base64DecodeLines(bad, out)) << bad;
    }
}

}  // namespace
