/*
 * Tests SM3, SM4-ECB and the key folding through the module's exports and, in part, through the
 * C++ functions in kavro. The export wrappers turn returned buffers into strings, and Sm4EcbRaw
 * from the fixtures shows what the cipher blocks really contain, independent of the padding code
 * under test. SM4 data that does not fill whole blocks gets a prefix in front of it rather than
 * padding behind it, and much of the file pins down how that prefix is built and how decryption
 * recognises it.
 */
#include "crypto_fixtures.h"
#include "kavro_module.h"

#include "kavrobank/sm_algorithms.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <climits>

#include <string>

namespace {

using kavro_test::Hex;
using kavro_test::Kavro;
using kavro_test::TakeBytes;
using kavro_test::Unhex;

std::string Sm3ThroughExport(const std::string& data) {
    char* digest = nullptr;
    int length = 0;
    EXPECT_EQ(Kavro().SM3HashData(data.data(), static_cast<int>(data.size()), &digest, &length), kavro::kOk);
    return TakeBytes(digest, length);
}

// The result is taken over only on success. On failure the caller's string keeps its old value and
// only the return code tells what happened.
int Sm4ThroughExport(bool encrypt, const std::string& data, const std::string& key, std::string& result) {
    // Both exports have the same signature, so one pointer can stand for either and the arguments
    // are written once.
    const auto call = encrypt ? Kavro().SM4EncryptData : Kavro().SM4DecryptData;
    char* out = nullptr;
    int length = -1;
    const int rc = call(data.data(), static_cast<int>(data.size()), key.data(), static_cast<int>(key.size()), 0, 0,
                        &out, &length);
    if (rc == kavro::kOk) result = TakeBytes(out, length);
    return rc;
}

std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

const std::string kKey = Unhex("0123456789abcdeffedcba9876543210");

TEST(Sm3, StandardVectors) {
    const struct {
        std::string data;
        const char* digest;
    } cases[] = {
        {"abc", "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0"},
        {Repeat("abcd", 16), "debe9ff92275b8a138604889c18e5a4d6fdb70e5387e5765293dcba39c0c5732"},
        {"", "1ab21d8355cfa17f8e61194831e81a8f22bec8c728fefb747ed035eb5082aa2b"},
    };
    // "abcd" sixteen times is 64 bytes, exactly one SM3 block, so the digest's own padding has to
    // go into a second block.
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(Sm3ThroughExport(c.data)), c.digest) << c.data;
        EXPECT_EQ(Hex(kavro::Sm3Digest(c.data)), c.digest) << c.data;
    }
    // An empty input may come without a pointer.
    char* digest = nullptr;
    int length = 0;
    ASSERT_EQ(Kavro().SM3HashData(nullptr, 0, &digest, &length), kavro::kOk);
    EXPECT_EQ(Hex(TakeBytes(digest, length)), cases[2].digest);
}

// Sixteen bytes are a whole block and get no prefix, so the export's output can be compared
// directly with the published vector, which uses the same bytes as key and as text.
TEST(Sm4, StandardVectorIsOneUnpaddedBlock) {
    std::string cipher;
    ASSERT_EQ(Sm4ThroughExport(true, kKey, kKey, cipher), kavro::kOk);
    EXPECT_EQ(Hex(cipher), "681edf34d206965e86b3e94f536e4246");
    std::string plain;
    ASSERT_EQ(Sm4ThroughExport(false, cipher, kKey, plain), kavro::kOk);
    EXPECT_EQ(plain, kKey);
}

// The deciphered text of each length: the prefix 00 01, FF bytes, 00, then
// the data; remainders of 14 and 15 take a whole extra block.
TEST(Sm4, PrefixPaddingLayoutsAndRoundTrips) {
    // The prefix takes at least three bytes, 00 01 and the closing 00, and FF bytes fill the rest.
    // Length 5 needs 16 - 5 - 3 = 8 of them and 13 needs none. Length 14 would reach 17, so it
    // grows to 32 with 15, and 227 grows to 240 with 10.
    const struct {
        std::size_t length;
        std::size_t ffBytes;  // npos: no padding at all
    } cases[] = {
        {0, std::string::npos}, {5, 8}, {13, 0}, {14, 15}, {15, 14}, {16, std::string::npos}, {32, std::string::npos},
        {227, 10},
    };
    for (const auto& c : cases) {
        std::string data;
        // The data starts with 'a' and never with 00, so decryption has no reason to strip
        // anything from the lengths that carry no prefix.
        for (std::size_t i = 0; i < c.length; ++i) data.push_back(static_cast<char>('a' + i % 26));
        // The literal needs its length of 2 because it begins with a zero byte, and the last '\0'
        // is the closing byte of the prefix.
        const std::string prefix =
            c.ffBytes == std::string::npos ? "" : std::string("\x00\x01", 2) + std::string(c.ffBytes, '\xFF') + '\0';
        EXPECT_EQ(Hex(kavro::Sm4PaddingPrefix(c.length)), Hex(prefix)) << c.length;

        std::string cipher;
        ASSERT_EQ(Sm4ThroughExport(true, data, kKey, cipher), kavro::kOk) << c.length;
        EXPECT_EQ(cipher.size() % 16, 0u) << c.length;
        // A round trip alone would miss an error that encryption and decryption share, so the
        // blocks are also deciphered without any prefix handling.
        EXPECT_EQ(Hex(kavro_test::Sm4EcbRaw(false, cipher, kKey)), Hex(prefix + data)) << c.length;

        std::string plain;
        ASSERT_EQ(Sm4ThroughExport(false, cipher, kKey, plain), kavro::kOk) << c.length;
        EXPECT_EQ(plain, data) << c.length;
        std::string viaLibrary;
        ASSERT_TRUE(kavro::Sm4DecryptEcb(cipher, kKey, viaLibrary));
        EXPECT_EQ(viaLibrary, data) << c.length;
    }
}

// Decryption strips what looks like a prefix from whole-block texts too,
// except where no closing 00 follows.
TEST(Sm4, DecryptionPrefixRule) {
    const std::string ff14(14, '\xFF');
    const struct {
        const char* what;
        std::string plain;
        std::string expected;
    } cases[] = {
        {"00 01 with a later 00 loses its beginning", std::string("\x00\x01\xFF\x00", 4) + "abcdefghijkl", "abcdefghijkl"},
        {"00 02 counts as a prefix", std::string("\x00\x02\x00", 3) + "abcdefghijklm", "abcdefghijklm"},
        {"00 09 counts as a prefix", std::string("\x00\x09\x00", 3) + "abcdefghijklm", "abcdefghijklm"},
        {"00 03 is data", std::string("\x00\x03\x00", 3) + "abcdefghijklm", std::string("\x00\x03\x00", 3) + "abcdefghijklm"},
        {"no leading 00 is data", "0123456789abcdef", "0123456789abcdef"},
        {"no closing 00 keeps the whole text", std::string("\x00\x01", 2) + ff14, std::string("\x00\x01", 2) + ff14},
        {"the closing 00 may sit in a later block", std::string("\x00\x01", 2) + ff14 + std::string("\x00", 1) + "tail-of-block--", "tail-of-block--"},
    };
    // The plain texts are enciphered raw, so that exactly these bytes reach the decryption. Each
    // is a multiple of 16 long; the last has 2 + 14 + 1 + 15 = 32 bytes, with its closing 00 at
    // the start of the second block.
    for (const auto& c : cases) {
        std::string plain;
        ASSERT_EQ(Sm4ThroughExport(false, kavro_test::Sm4EcbRaw(true, c.plain, kKey), kKey, plain), kavro::kOk)
            << c.what;
        EXPECT_EQ(Hex(plain), Hex(c.expected)) << c.what;
    }
}

TEST(Sm4, LibraryRefusesWrongKeysAndPartialBlocks) {
    std::string out;
    EXPECT_FALSE(kavro::Sm4EncryptEcb("data", std::string(15, 'k'), out));
    EXPECT_FALSE(kavro::Sm4DecryptEcb(std::string(16, 'c'), std::string(32, 'k'), out));
    EXPECT_FALSE(kavro::Sm4DecryptEcb(std::string(20, 'c'), kKey, out));
}

// Data whose padded length no longer fits the int length of the output is
// refused before a buffer is made or a byte is read.
TEST(Sm4, EncryptionPastTheLengthLimitIsRefusedUpFront) {
    const std::size_t size = static_cast<std::size_t>(INT_MAX);
    // The mapping reserves addresses without access rights, so a single read of the data would
    // crash the test, and hardly any memory is used. INT_MAX leaves remainder 15 and would need a
    // prefix of 17 bytes, giving 2147483664, more than an int can hold.
    void* data = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(data, MAP_FAILED);
    char sentinelText = 0;
    char* out = &sentinelText;
    int length = -7;
    // The arguments themselves are valid, so the code differs from the kBadArgument that a
    // negative or otherwise wrong length gets.
    EXPECT_EQ(Kavro().SM4EncryptData(static_cast<const char*>(data), INT_MAX, kKey.data(), 16, 0, 0, &out, &length),
              kavro::kNoWorkingObject);
    EXPECT_EQ(out, &sentinelText);
    EXPECT_EQ(length, -7);
    munmap(data, size);
}

// The first half is combined with the second by a bitwise OR: 01 02 and 10 20 give 11 22. Three
// bytes have halves of one byte, so 01 and 02 give 03.
TEST(FoldKeyHalves, OrsTheHalves) {
    EXPECT_EQ(Hex(kavro::FoldKeyHalves(Unhex("01021020"))), "1122");
    EXPECT_EQ(Hex(kavro::FoldKeyHalves(Unhex("0102ff"))), "03");  // the odd last byte is not used
    EXPECT_EQ(kavro::FoldKeyHalves(""), "");
    const std::string digest = kavro::Sm3Digest("machine information");
    const std::string key = kavro::FoldKeyHalves(digest);
    // The 32 bytes of an SM3 digest fold to 16, the key length that SM4 takes.
    ASSERT_EQ(key.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(key[i], static_cast<char>(digest[i] | digest[i + 16])) << i;
}

}  // namespace
