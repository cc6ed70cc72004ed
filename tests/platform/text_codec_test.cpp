/*
 * Checks text conversion between UTF-8, GBK and other iconv encodings, and above all what happens
 * to text that does not fit. Utf8ToGbk and GbkToUtf8 put question marks in its place,
 * Utf8ToGbkExactly refuses it, and ConvertText lets the caller choose through InvalidInput and
 * Unmappable. Encoding names are normalised first, and a name carrying an iconv option is refused.
 * The last tests cover shared use by threads, long text, and the UTF-8 validator, which is held
 * against ConvertText's own verdict.
 */
#include "platform/text_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// "中文" in GBK.
const std::string kZhongWenGbk = "\xD6\xD0\xCE\xC4";

TEST(TextCodec, Utf8AndGbkRoundTrip) {
    // Literals such as "\xD0" "b" are split because b is a hex digit and would be read as part of
    // the escape.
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
        // GbkLength takes the UTF-8 text but counts GBK bytes: "a中b" is 5 bytes in UTF-8 and 4 in
        // GBK.
        EXPECT_EQ(platform::GbkLength(c.utf8), c.gbk.size()) << c.utf8;
    }
}

// The conversion for display only; text bound to the bank goes through
// Utf8ToGbkExactly, which refuses what this replaces.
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

TEST(TextCodec, ExactGbkRefusesWhatGbkCannotHold) {
    const struct {
        const char* what;
        std::string utf8;
        bool held;
        std::string gbk;
    } cases[] = {
        {"empty", "", true, ""},
        {"ascii and Chinese", "a中文b", true, "a" + kZhongWenGbk + "b"},
        {"a GBK-only character", "\xE5\x96\x86", true, "\x86\xB4"},  // 喆
        {"emoji", "a\xF0\x9F\x98\x80" "b", false, ""},
        {"U+3400", "\xE3\x90\x80", false, ""},
        {"no-break space", "a\xC2\xA0" "b", false, ""},
        {"hangul", "\xED\x95\x9C", false, ""},
        {"invalid byte", "a\xFF" "b", false, ""},
        {"truncated sequence", "a\xE4\xB8", false, ""},
    };
    for (const auto& c : cases) {
        // Starts non-empty to show that a refusal clears the result: for the emoji case not even
        // the leading "a", which GBK could hold, is left behind.
        std::string gbk = "untouched";
        EXPECT_EQ(platform::Utf8ToGbkExactly(c.utf8, gbk), c.held) << c.what;
        EXPECT_EQ(gbk, c.gbk) << c.what;
    }
}

TEST(TextCodec, StrictConversionRefusesInvalidInput) {
    std::string out = "untouched";
    // Without a fifth argument invalid input fails the call, and the "a" already convertible is
    // not handed out.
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
    // out is input and result at once; the call must give the right text even so.
    ASSERT_TRUE(platform::ConvertText(out, "ISO-8859-15", "UTF-8", out));
    EXPECT_EQ(out, "é€");
    ASSERT_TRUE(platform::ConvertText("中", "UTF-8", "UTF-16LE", out));
    // U+4E2D with its low byte first, and no byte order mark in front.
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

TEST(TextCodec, EncodingNamesAreNormalisedBeforeAnyConverterOpens) {
    // Blanks around a name are dropped and letters raised to upper case. A blank or line break
    // inside, or a slash, makes the whole name invalid, which is told by an empty result. A name
    // of kMaxEncodingNameLength characters passes whole; one more is refused, not cut short.
    const struct {
        std::string name;
        std::string normal;
    } cases[] = {
        {" gbk ", "GBK"},
        {"utf-8", "UTF-8"},
        {"ISO_8859-1:1987", "ISO_8859-1:1987"},
        {std::string(platform::kMaxEncodingNameLength, 'A'), std::string(platform::kMaxEncodingNameLength, 'A')},
        {std::string(platform::kMaxEncodingNameLength + 1, 'A'), ""},
        {"", ""},
        {" \t", ""},
        {"GBK//IGNORE", ""},
        {"GBK//X1", ""},
        {"GB 2312", ""},
        {"UTF-8\n//TRANSLIT", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::NormalizedEncodingName(c.name), c.normal) << c.name;

    std::string out;
    // ConvertText normalises both names itself, so callers may pass them as they come.
    EXPECT_TRUE(platform::ConvertText("中", "utf-8", " gbk", out));
    EXPECT_EQ(out, "\xD6\xD0");
    // Names iconv itself would take with an option are refused.
    EXPECT_FALSE(platform::ConvertText("中", "UTF-8", "GBK//TRANSLIT", out));
    EXPECT_FALSE(platform::ConvertText("中", "UTF-8//IGNORE", "GBK", out));
    EXPECT_FALSE(platform::IsKnownEncoding("GBK//X1"));
}

TEST(TextCodec, CharacterReferencesForWhatTheTargetLacks) {
    // A reference is the code point in upper-case hex without padding, and one is enough beyond
    // U+FFFF too: U+1F600 gives "&#x1F600;". é shows that the target decides: it is the byte E9 in
    // ISO-8859-1 but "&#xE9;" in US-ASCII.
    const struct {
        const char* to;
        std::string utf8;
        std::string expected;
    } cases[] = {
        {"ISO-8859-1", "中a\xF0\x9F\x98\x80é", "&#x4E2D;a&#x1F600;\xE9"},
        {"GBK", "中\xED\x95\x9C", "\xD6\xD0&#xD55C;"},
        {"US-ASCII", "a\xC3\xA9", "a&#xE9;"},
    };
    for (const auto& c : cases) {
        std::string out;
        // InvalidInput::Fail does not get in the way, since a character the target lacks is still
        // valid input.
        ASSERT_TRUE(platform::ConvertText(c.utf8, "UTF-8", c.to, out, platform::InvalidInput::Fail,
                                          platform::Unmappable::CharacterReference))
            << c.to;
        EXPECT_EQ(out, c.expected) << c.to;
    }
}

// Converters are shared: threads converting at once, through a stateful
// encoding too, each get their own right result.
TEST(TextCodec, ThreadsShareConvertersSafely) {
    const std::string text = "日本語 and 中文";
    std::string jis;
    // The reference result is made before any thread starts. ISO-2022-JP switches character sets
    // by escape sequences, so state left over from another conversion would show as wrong bytes.
    ASSERT_TRUE(platform::ConvertText(text, "UTF-8", "ISO-2022-JP", jis));
    std::vector<std::thread> threads;
    // One element per thread, written by that thread alone and read after the joins, so no lock is
    // needed.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                std::string out;
                std::string back;
                if (!platform::ConvertText(text, "UTF-8", "ISO-2022-JP", out) || out != jis ||
                    !platform::ConvertText(out, "ISO-2022-JP", "UTF-8", back) || back != text ||
                    platform::Utf8ToGbk("中文") != "\xD6\xD0\xCE\xC4") {
                    ++wrong[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

TEST(TextCodec, LongTextCrossesInternalChunks) {
    std::string utf8;
    // Each round adds 4 bytes in UTF-8 and 3 in GBK, hence 15000 below. In GBK a cut after 1024
    // bytes, for instance, would fall between the two bytes of a 中, as 341 rounds make 1023.
    for (int i = 0; i < 5000; ++i) utf8 += "中a";
    const std::string gbk = platform::Utf8ToGbk(utf8);
    EXPECT_EQ(gbk.size(), 15000u);
    EXPECT_EQ(platform::GbkToUtf8(gbk), utf8);
}

TEST(TextCodec, Utf8Validity) {
    EXPECT_TRUE(platform::IsValidUtf8(""));
    EXPECT_TRUE(platform::IsValidUtf8("中文 ok"));
    // An overlong form: two bytes for U+0000, which UTF-8 writes in one.
    EXPECT_FALSE(platform::IsValidUtf8("\xC0\x80"));
    EXPECT_FALSE(platform::IsValidUtf8("ab\xE4"));
}

// The validator reads in place; it agrees with the system's decoder on the
// edges of every sequence length, and on every lead and second byte.
TEST(TextCodec, Utf8ValidityAgreesWithTheDecoder) {
    // Converting UTF-8 to itself with Fail succeeds just when the decoder accepts every byte.
    const auto decodes = [](const std::string& text) {
        std::string out;
        return platform::ConvertText(text, "UTF-8", "UTF-8", out, platform::InvalidInput::Fail);
    };
    // The false cases sit one step outside the true ones: E0 9F BF is overlong where E0 A0 80 is
    // U+0800, ED A0 80 is the surrogate U+D800, and F4 90 80 80 would be U+110000, past the last
    // code point U+10FFFF.
    const std::pair<std::string, bool> cases[] = {
        {"\x7F", true},          {"\xC2\x80", true},         {"\xDF\xBF", true},          {"\xC1\xBF", false},
        {"\xE0\xA0\x80", true},  {"\xE0\x9F\xBF", false},    {"\xED\x9F\xBF", true},      {"\xED\xA0\x80", false},
        {"\xEF\xBF\xBF", true},  {"\xF0\x90\x80\x80", true}, {"\xF0\x8F\xBF\xBF", false}, {"\xF4\x8F\xBF\xBF", true},
        {"\xF4\x90\x80\x80", false}, {"\xF5\x80\x80\x80", false}, {"\x80", false},      {"\xFE", false},
        {"\xE4\xB8", false},     {"\xF0\x9F\x98", false},    {"\xE4\xB8\x41", false},     {"a\xF0\x9F\x98\x80" "b", true},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(platform::IsValidUtf8(text), valid) << testing::PrintToString(text);
        EXPECT_EQ(decodes(text), valid) << testing::PrintToString(text);
    }
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int second = 0; second <= 0xFF; ++second) {
            // The two trailing 0x80 bytes complete a four-byte sequence, so after F0 the second
            // byte decides: 90 is valid, 8F is overlong.
            const std::string text = {static_cast<char>(lead), static_cast<char>(second), '\x80', '\x80'};
            ASSERT_EQ(platform::IsValidUtf8(text), decodes(text)) << testing::PrintToString(text);
        }
    }
}

}  // namespace
