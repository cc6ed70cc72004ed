#include "crypto_fixtures.h"
#include "kavro_module.h"

#include "kavrobank/distinguished_name.h"
#include "kavrobank/gbk_table.h"
#include "kavrobank/gbk_text.h"

#include "platform/text_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kavro_test::Kavro;
using kavro_test::NameEntry;

std::string FromGbk(std::string_view gbk) {
    std::string utf8;
    EXPECT_TRUE(kavro::ConvertGbkToUtf8(gbk, utf8));
    return utf8;
}

TEST(GbkText, ConvertsThroughTheTable) {
    const struct {
        const char* what;
        std::string gbk;
        std::string utf8;
    } cases[] = {
        {"ASCII is kept", "CN=abc 123", "CN=abc 123"},
        {"Chinese characters", "\xD6\xD0\xCE\xC4", "中文"},
        {"mixed", "a\xD6\xD0" "b", "a中b"},
        {"GBK extension area", "\x81\x40", "\xE4\xB8\x82"},  // U+4E02
        {"user-defined code without a value", "x\xAA\xA1y", "xy"},
        {"lone lead byte at the end", "ab\xD6", "ab"},
        {"lead byte takes any trail byte", "\xA1\x41" "B", "B"},
        {"lead byte 0x80 has no value", "\x80\x41z", "z"},
        {"Private Use Area A8BC", "\xA8\xBC", "\xEE\x9F\x87"},    // U+E7C7
        {"Private Use Area A8BF", "\xA8\xBF", "\xEE\x9F\x88"},    // U+E7C8
        {"Private Use Area FE50", "\xFE\x50", "\xEE\xA0\x95"},    // U+E815
        {"Private Use Area FEA0", "\xFE\xA0", "\xEE\xA1\xA5"},    // U+E865
        {"two-byte UTF-8", "\xA8\xA4", "\xC3\xA0"},               // U+00E0
    };
    for (const auto& c : cases) EXPECT_EQ(FromGbk(c.gbk), c.utf8) << c.what;
    std::string utf8 = "untouched";
    EXPECT_FALSE(kavro::ConvertGbkToUtf8("", utf8));
}

// The built table holds the system converter's GBK and the 83 Private Use
// Area codes, nothing else.
TEST(GbkTable, MatchesTheSystemConverterOnEveryCode) {
    auto privateUse = [](unsigned code) {
        return code == 0xA8BC || code == 0xA8BF || (code >= 0xFE50 && code <= 0xFEA0);
    };
    int withValue = 0;
    for (unsigned lead = 0x00; lead <= 0xFF; ++lead) {
        for (unsigned trail = 0x00; trail <= 0xFF; ++trail) {
            const unsigned code = lead << 8 | trail;
            const std::uint16_t value = kavro::GbkToUnicode(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
            if (value != 0) ++withValue;
            if (lead < 0x81 || lead == 0xFF) {
                ASSERT_EQ(value, 0) << std::hex << code;
                continue;
            }
            if (privateUse(code)) continue;
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            std::string utf8;
            std::string expected;
            if (platform::ConvertText(std::string_view(pair, 2), "GBK", "UTF-8", utf8)) expected = utf8;
            ASSERT_EQ(FromGbk(std::string_view(pair, 2)), expected) << std::hex << code;
        }
    }
    EXPECT_EQ(withValue, 21791 + 83);
}

std::vector<NameEntry> ParsedName(const char* text) {
    kavro::X509NamePtr name(X509_NAME_new());
    EXPECT_TRUE(kavro::AddNameEntries(text, name.get()));
    return kavro_test::EntriesOf(name.get());
}

TEST(NameText, EntriesInOrderAsUtf8Strings) {
    constexpr int kUtf8 = V_ASN1_UTF8STRING;
    const struct {
        const char* text;
        std::vector<NameEntry> entries;
    } cases[] = {
        {"CN=ECSERVER", {{"CN", "ECSERVER", kUtf8}}},
        {",,CN=a,,O=b,", {{"CN", "a", kUtf8}, {"O", "b", kUtf8}}},
        {"CN=a=b", {}},
        {"CN==b", {{"CN", "b", kUtf8}}},
        {"CN=,=x,O", {}},
        {"NOSUCHKEY=x,CN=y", {{"CN", "y", kUtf8}}},
        {"commonName=long,2.5.4.10=dotted,C=CN", {{"CN", "long", kUtf8}, {"O", "dotted", kUtf8}, {"C", "CN", kUtf8}}},
        {"O=\xD6\xD0\xCE\xC4,OU=a\xAA\xA1" "b,CN=x\xD6", {{"O", "中文", kUtf8}, {"OU", "ab", kUtf8}, {"CN", "x", kUtf8}}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParsedName(c.text), c.entries) << c.text;

    kavro::X509NamePtr name(X509_NAME_new());
    EXPECT_FALSE(kavro::AddNameEntries(nullptr, name.get()));
    EXPECT_FALSE(kavro::AddNameEntries("CN=a", nullptr));
}

std::string DnThroughExport(const std::string& certificatePem, int expectedRc = kavro::kOk) {
    char sentinel = 0;
    char* dn = &sentinel;
    EXPECT_EQ(Kavro().GetDnByCert(certificatePem.c_str(), &dn), expectedRc);
    if (expectedRc != kavro::kOk) {
        EXPECT_EQ(dn, &sentinel);
        return {};
    }
    return kavro_test::TakeText(dn);
}

TEST(GetDnByCert, SubjectInCertificateOrderWithCommas) {
    const std::string key = kavro_test::NewKeyPair().privatePem;
    const struct {
        kavro_test::NameEntries subject;
        const char* dn;
    } cases[] = {
        {{{"C", "CN"}, {"O", "x"}, {"CN", "y"}}, "C=CN,O=x,CN=y"},
        {{{"CN", "y"}, {"O", "x"}, {"C", "CN"}}, "CN=y,O=x,C=CN"},
        {{{"O", "a/b"}, {"CN", "ECSERVER"}}, "O=a,b,CN=ECSERVER"},  // a "/" in a value becomes "," too
    };
    for (const auto& c : cases)
        EXPECT_EQ(DnThroughExport(kavro_test::SelfSignedCertificate(key, c.subject)), c.dn) << c.dn;
}

TEST(GetDnByCert, TextThatIsNoCertificateHandsOutNothing) {
    DnThroughExport("not a certificate", kavro::kCertificateUnreadable);
    DnThroughExport("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", kavro::kCertificateUnreadable);
    DnThroughExport(kavro_test::NewKeyPair().publicPem, kavro::kCertificateUnreadable);
}

}  // namespace
