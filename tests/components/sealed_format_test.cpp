// The encrypted file format itself: files of both versions, made by other
// programs, open; every damaged, cut or unknown file is refused with the
// outcome its reader reports.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "components/crypt/sealed_format.h"
#include "components/crypt/stretched_key.h"

#include <openssl/evp.h>

namespace {

using filecrypt::Outcome;

// Both stored files below were sealed under this password, so it cannot change without new files.
const std::string kPassword = "Qn9gA9pE3zAj1LmN4qFn";

// Two digits make one byte: "0f" gives 15. A single digit left at the end is ignored, and a pair
// that does not start with a hex digit makes std::stoi throw.
std::string Unhex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Written by the first version's writer.
const std::string kFirstVersionFile = Unhex(
    "514e434601eabb42463714c45efe6d61b727772e534d30abc3835cbceff1f8317dfcc22310b7567a02d0dd9caa12f4e088b5271c75f8"
    "5807892349cefe15bd45484d375053bee89c126221c797b0ed84dd946e29352603da12c64d15aa38f4f32b2373ff3b130d57d3ba0bdb"
    "2a9d66205b3a09a77d3ca5726c");
const std::string kFirstVersionPlain = "<ini><section name=\"OLD\"><k>written before version 2</k></section></ini>";

// Written by an independent implementation of version 2, with salt 00..0f and
// nonce 64..6f.
const std::string kSecondVersionFile = Unhex(
    "514e434602000102030405060708090a0b0c0d0e0f6465666768696a6b6c6d6e6f4370b212a5cb9a7082eb55342542091e058d24b2"
    "b4e443a061cf08969edeec22ab1d5a4fd8729f8cecd91ff32f5aa7c04afdd166d54e031f76b5b50a4b6b8f100499ff9f5b1b013df6");
// Its three Chinese characters take three bytes each in UTF-8, 57 bytes in all. The source must
// stay UTF-8, or the text no longer equals what the file holds.
const std::string kSecondVersionPlain = "<ini><section name=\"NEW\"><k>版本二</k></section></ini>";

// Works on its own copy, so the stored files stay intact. A mask other than 0 is certain to change
// the byte; the offset must lie inside the text.
std::string Changed(std::string bytes, std::size_t offset, unsigned char mask = 0x01) {
    bytes[offset] = static_cast<char>(bytes[offset] ^ mask);
    return bytes;
}

// The version is the fifth byte, right behind the four bytes "QNCF".
std::string WithVersion(std::string bytes, unsigned char version) {
    bytes[4] = static_cast<char>(version);
    return bytes;
}

TEST(SealedFormat, FilesOfBothVersionsOpen) {
    for (const auto& [file, plain] : {std::pair{kFirstVersionFile, kFirstVersionPlain},
                                      std::pair{kSecondVersionFile, kSecondVersionPlain}}) {
        std::string opened;
        EXPECT_EQ(filecrypt::Open(kPassword, file, opened), Outcome::Ok);
        EXPECT_EQ(opened, plain);
    }
}

TEST(SealedFormat, WritesTheSecondVersionThatOpensAgain) {
    // An empty text, one with multi-byte characters, and one of 200003 bytes.
    for (const std::string& plain : {std::string(), kSecondVersionPlain, std::string(200000, 'p') + "end"}) {
        std::string sealed;
        ASSERT_EQ(filecrypt::Seal(kPassword, plain, sealed), Outcome::Ok);
        // Sealing adds a fixed 49 bytes: 5 for magic and version, 16 for the salt, 12 for the
        // nonce and 16 for the tag. The 57 bytes of kSecondVersionPlain thus give 106, the size of
        // the stored file.
        ASSERT_EQ(sealed.size(), filecrypt::kHeaderSize + plain.size() + filecrypt::kTagSize);
        EXPECT_EQ(sealed.substr(0, 5), std::string("QNCF\x02"));
        // A value that none of the texts has, so that for the empty text too the comparison shows
        // that Open really wrote its result.
        std::string opened = "untouched";
        EXPECT_EQ(filecrypt::Open(kPassword, sealed, opened), Outcome::Ok);
        EXPECT_EQ(opened, plain);
        // Another password, opening its own files in between, changes nothing.
        std::string other;
        ASSERT_EQ(filecrypt::Seal("another password", plain, other), Outcome::Ok);
        EXPECT_EQ(filecrypt::Open(kPassword, other, opened), Outcome::Rejected);
        // A refused file must also clear the text left by the successful open before it.
        EXPECT_EQ(opened, "");
        EXPECT_EQ(filecrypt::Open("another password", other, opened), Outcome::Ok);
        EXPECT_EQ(opened, plain);
    }
}

TEST(SealedFormat, DamagedCutAndUnknownFilesAreRefused) {
    const std::string& v1 = kFirstVersionFile;
    const std::string& v2 = kSecondVersionFile;
    const std::size_t header = filecrypt::kHeaderSize;
    // Magic and length are what make a file NotSealed: 49 bytes is the least, so the row cut to 48
    // is not sealed, while a longer file lacking one byte still reaches the tag check and is
    // Rejected. Relabelling keeps a known version and a valid length, so it too is Rejected. The
    // wrong password differs from the right one in its last character only.
    const struct {
        const char* what;
        std::string bytes;
        std::string password;
        Outcome outcome;
    } cases[] = {
        {"wrong password, version 1", v1, "Qn3pI5eF8sFg7LiH8mKd", Outcome::Rejected},
        {"wrong password, version 2", v2, "Qn3pI5eF8sFg7LiH8mKd", Outcome::Rejected},
        {"no password", v2, "", Outcome::NoPassword},
        {"salt, version 1", Changed(v1, 5), kPassword, Outcome::Rejected},
        {"salt, version 2", Changed(v2, 5), kPassword, Outcome::Rejected},
        {"nonce, version 2", Changed(v2, header - 1), kPassword, Outcome::Rejected},
        {"ciphertext, version 1", Changed(v1, header + 7, 0x80), kPassword, Outcome::Rejected},
        {"ciphertext, version 2", Changed(v2, header + 7, 0x80), kPassword, Outcome::Rejected},
        {"tag, version 2", Changed(v2, v2.size() - 1), kPassword, Outcome::Rejected},
        {"version 2 relabelled 1", WithVersion(v2, 1), kPassword, Outcome::Rejected},
        {"version 1 relabelled 2", WithVersion(v1, 2), kPassword, Outcome::Rejected},
        {"version 0", WithVersion(v2, 0), kPassword, Outcome::UnknownVersion},
        {"version 3", WithVersion(v2, 3), kPassword, Outcome::UnknownVersion},
        {"version 255", WithVersion(v1, 255), kPassword, Outcome::UnknownVersion},
        {"magic", Changed(v2, 0), kPassword, Outcome::NotSealed},
        {"cut by a byte", v2.substr(0, v2.size() - 1), kPassword, Outcome::Rejected},
        {"lengthened", v1 + "x", kPassword, Outcome::Rejected},
        {"header and tag only", v2.substr(0, header + filecrypt::kTagSize - 1), kPassword, Outcome::NotSealed},
        {"header only", v1.substr(0, header), kPassword, Outcome::NotSealed},
        {"magic only", "QNCF", kPassword, Outcome::NotSealed},
        {"empty", "", kPassword, Outcome::NotSealed},
        {"plain text", kSecondVersionPlain, kPassword, Outcome::NotSealed},
    };
    for (const auto& c : cases) {
        // Filled beforehand, so the check below proves that every refusal empties the output and a
        // caller cannot go on with old text.
        std::string opened = "untouched";
        EXPECT_EQ(filecrypt::Open(c.password, c.bytes, opened), c.outcome) << c.what;
        EXPECT_EQ(opened, "") << c.what;
    }
}

// The remembered derivations give what a fresh one gives, for every pair of
// password and salt, also once older entries have been dropped.
TEST(StretchedKey, RememberedKeysAreTheKeysOfTheirPasswordAndSalt) {
    struct Input {
        std::string password;
        std::string salt;
        std::string expected;
    };
    // One more than are remembered, so that the second pass finds some dropped.
    std::vector<Input> inputs;
    // Inputs 2 and 3 both use "salt 1" with different passwords, and every odd input uses
    // kPassword with a different salt. A lookup by password alone or by salt alone would therefore
    // return a wrong key.
    for (int i = 0; i < 16; ++i) {
        inputs.push_back({i % 2 ? kPassword : "password " + std::to_string(i), "salt " + std::to_string(i / 2), ""});
    }
    inputs.push_back({kPassword + std::string(1, '\0'), "salt 0", ""});  // differs only after a zero byte
    for (Input& input : inputs) {
        // Sized first, because the derivation writes straight into the string and takes its size
        // as the key length.
        input.expected.resize(filecrypt::kStretchedKeySize);
        // The expected key comes directly from OpenSSL with the same iteration count and hash, so
        // it does not depend on anything StretchedKey remembers.
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(input.password.data(), static_cast<int>(input.password.size()),
                                    reinterpret_cast<const unsigned char*>(input.salt.data()),
                                    static_cast<int>(input.salt.size()), filecrypt::kKdfIterations, EVP_sha256(),
                                    static_cast<int>(input.expected.size()),
                                    reinterpret_cast<unsigned char*>(input.expected.data())),
                  1);
    }
    // The first pass asks for each key for the first time here. The second asks again, when some
    // keys are remembered and others have to be derived anew.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Input& input : inputs) {
            // A new zeroed buffer for each call, so a key left from the previous input cannot pass
            // for the result.
            std::string key(filecrypt::kStretchedKeySize, '\0');
            ASSERT_TRUE(filecrypt::StretchedKey(input.password, input.salt, reinterpret_cast<unsigned char*>(key.data())));
            EXPECT_EQ(key, input.expected) << pass << " " << input.salt;
        }
    }
}

// Callers on many threads open and write files with the same passwords at
// once, as the core's workers and the main program do.
TEST(SealedFormat, ThreadsSealAndOpenAtOnce) {
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    // The threads only count their failures and the test checks the sum after joining. An ASSERT
    // inside the lambda would leave just the lambda, not the test.
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop changes it while the thread runs. failures can be shared by
        // reference since it outlives the joined threads.
        threads.emplace_back([t, &failures] {
            // Odd threads share one password and even threads the other, so four threads work with
            // each at the same time.
            const std::string password = t % 2 ? kPassword : "the other password";
            for (int i = 0; i < 20; ++i) {
                // Unique to thread and round, as i stays below 100: thread 3 in round 7 writes
                // 307. A text mixed up between threads would be noticed.
                const std::string plain = "<ini>" + std::to_string(t * 100 + i) + "</ini>";
                std::string sealed;
                std::string opened;
                // The order matters: opened is compared before the last call, which overwrites it.
                // That call uses kFirstVersionPlain merely as a wrong password and has to be
                // refused.
                if (filecrypt::Seal(password, plain, sealed) != Outcome::Ok ||
                    filecrypt::Open(password, sealed, opened) != Outcome::Ok || opened != plain ||
                    filecrypt::Open(kFirstVersionPlain, sealed, opened) != Outcome::Rejected) {
                    ++failures;
                }
            }
        });
    }
    // Joining comes before the count is read, and a thread still joinable when the vector is
    // destroyed would end the program.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
