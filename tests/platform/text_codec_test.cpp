#include "platform/text_codec.h"

#include <gtest/gtest.h>

namespace {

// "中文" in GBK.
const std::string kZhongWenGbk = "\xD6\xD0\xCE\xC4";

TEST(TextCodec, Utf8AndGbkRoundTrip) {
    const struct {
        std::string utf8;
        std::string gbk;
    } cases[] = {
        {"", ""},
        {"abc 123", "abc 123"},
        {"中文", kZhongWenGbk},
        {"a中b", "a\xD6\xD0" "b"},
        {"銀行", "\xE3\x79\xD0\xD0"},  // traditional characters exist in GBK
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::Utf8ToGbk(c.utf8), c.gbk) << c.utf8;
        EXPECT_EQ(platform::GbkToUtf8(c.gbk), c.utf8) << c.utf8;
        EXPECT_EQ(platform::GbkLength(c.utf8), c.gbk.size()) << c.utf8;
    }
}

TEST(TextCodec, UnmappableAndInvalidBecomeQuestionMarks) {
    const struct {
        const char* what;
        std::string utf8;
        std::string gbk;
    } toGbk[] = {
        {"emoji", "a\xF0\x9F\x98\x80" "b", "a?b"},
        {"hangul", "\xED\x95\x9C", "?"},
        {"invalid byte", "a\xFF" "b", "a?b"},
        {"truncated sequence", "a\xE4\xB8", "a??"},
    };
    for (const auto& c : toGbk) {
        EXPECT_EQ(platform::Utf8ToGbk(c.utf8), c.gbk) << c.what;
        EXPECT_EQ(platform::GbkLength(c.utf8), c.gbk.size()) << c.what;
    }
    EXPECT_EQ(platform::GbkToUtf8("a\xFF" "b"), "a?b");
    EXPECT_EQ(platform::GbkToUtf8("a\xD6"), "a?");  // lead byte without its trail
}

TEST(TextCodec, StrictConversionRefusesInvalidInput) {
    std::string out = "untouched";
    EXPECT_FALSE(platform::ConvertText("a\xFF", "UTF-8", "GBK", out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(platform::ConvertText("a\xFF", "UTF-8", "GBK", out, platform::InvalidInput::Replace));
    EXPECT_EQ(out, "a?");
    // Unmappable is not invalid: the strict mode still writes "?".
    EXPECT_TRUE(platform::ConvertText("\xF0\x9F\x98\x80", "UTF-8", "GBK", out));
    EXPECT_EQ(out, "?");
}

TEST(TextCodec, AnyEncodingIconvKnows) {
    std::string out;
    ASSERT_TRUE(platform::ConvertText("é€", "UTF-8", "ISO-8859-15", out));
    EXPECT_EQ(out, "\xE9\xA4");
    ASSERT_TRUE(platform::ConvertText(out, "ISO-8859-15", "UTF-8", out));
    EXPECT_EQ(out, "é€");
    ASSERT_TRUE(platform::ConvertText("中", "UTF-8", "UTF-16LE", out));
    EXPECT_EQ(out, std::string("\x2D\x4E", 2));
    ASSERT_TRUE(platform::ConvertText("中", "UTF-8", "GB18030", out));
    EXPECT_EQ(out, "\xD6\xD0");

    EXPECT_FALSE(platform::ConvertText("a", "NO-SUCH-CHARSET", "UTF-8", out));
    EXPECT_FALSE(platform::ConvertText("a", "UTF-8", "NO-SUCH-CHARSET", out));
    EXPECT_TRUE(platform::IsKnownEncoding("GB2312"));
    EXPECT_TRUE(platform::IsKnownEncoding("gbk"));
    EXPECT_FALSE(platform::IsKnownEncoding(""));
    EXPECT_FALSE(platform::IsKnownEncoding("NO-SUCH-CHARSET"));
}

TEST(TextCodec, LongTextCrossesInternalChunks) {
    std::string utf8;
    for (int i = 0; i < 5000; ++i) utf8 += "中a";
    const std::string gbk = platform::Utf8ToGbk(utf8);
    EXPECT_EQ(gbk.size(), 15000u);
    EXPECT_EQ(platform::GbkToUtf8(gbk), utf8);
}

TEST(TextCodec, Utf8Validity) {
    EXPECT_TRUE(platform::IsValidUtf8(""));
    EXPECT_TRUE(platform::IsValidUtf8("中文 ok"));
    EXPECT_FALSE(platform::IsValidUtf8("\xC0\x80"));
    EXPECT_FALSE(platform::IsValidUtf8("ab\xE4"));
}

}  // namespace
