// File encryption through CryptIntf, against the staged libCrypt.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "components/crypt/sealed_format.h"
#include "ebank/ini.h"
#include "intf/Cryptintf.h"
#include "tests/components/component_test_support.h"

namespace {

namespace fs = std::filesystem;
using componenttest::TempFolder;

// Writes encrypted files through the staged library, reads them back and checks that a refused or
// failed call changes neither the caller's text nor the file on disk. SetUp loads the module and
// wraps it in a CryptIntf, and each test works in its own temporary folder. EncryptFile produces
// the files, ReadBytes and WriteBytes look at or damage them as raw bytes, and Decrypted turns the
// outcome into one string to compare. The files are laid out as a header (magic, version, salt,
// nonce), the ciphertext and a tag, and the tests take their offsets from that.
constexpr std::int32_t kAlgorithm = 4;
constexpr std::int32_t kFlag = 1;
const std::string kPassword = "Qn9gA9pE3zAj1LmN4qFn";

// A file that can't be opened reads as an empty string.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the caller goes on.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Files in the folder other than the expected ones: left-over temporary files.
std::size_t FileCount(const fs::path& folder) {
    // Counts the direct entries, folders included, without going into them; the caller compares
    // with the number it expects.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class CryptTest : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = componenttest::LoadStaged(CRYPT_MODULE);
        // A fatal failure in SetUp keeps the test body from running, so crypt_ is not used while
        // it is null.
        ASSERT_NE(module_, nullptr);
        crypt_ = std::make_unique<CryptIntf>(module_);
    }

    std::string Decrypted(const std::string& path, const std::string& password = kPassword) const {
        // The marker shows whether a failed call wrote to its output: "<failed:untouched>" means
        // false was returned and the text left alone.
        std::string text = "untouched";
        if (!crypt().DecryptFile(text, path, password, kAlgorithm, kFlag)) return "<failed:" + text + ">";
        return text;
    }

    const CryptIntf& crypt() const { return *crypt_; }

    TempFolder folder_;
    platform::ModuleHandle module_ = nullptr;
    std::unique_ptr<CryptIntf> crypt_;
};

TEST_F(CryptTest, TextsSurviveTheRoundTrip) {
    // An empty text, multi-byte characters and a text of 300003 bytes. They go to the same path in
    // turn, so the later ones also replace an existing file.
    const std::string texts[] = {
        "",
        R"(<?xml version="1.0" encoding="UTF-8"?><ini><section name="A"><x>繁體中文</x></section></ini>)",
        std::string(300000, 'x') + "end",
    };
    const std::string path = folder_.File("SYSCONFIG.XML");
    for (const std::string& text : texts) {
        ASSERT_TRUE(crypt().EncryptFile(path, kPassword, text, kAlgorithm, kFlag));
        EXPECT_EQ(Decrypted(path), text);
        // The ciphertext is as long as the text, without padding; for the empty text the file is
        // just header and tag.
        EXPECT_EQ(ReadBytes(path).size(), filecrypt::kHeaderSize + text.size() + filecrypt::kTagSize);
        // A settings file is readable by its user only.
        EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
}

TEST_F(CryptTest, EveryWriteUsesAFreshSaltAndNonce) {
    const std::string first = folder_.File("a.xml");
    const std::string second = folder_.File("b.xml");
    ASSERT_TRUE(crypt().EncryptFile(first, kPassword, "<ini/>", kAlgorithm, kFlag));
    ASSERT_TRUE(crypt().EncryptFile(second, kPassword, "<ini/>", kAlgorithm, kFlag));
    // The first five bytes, four of magic and one of version, are the same in both files. Text and
    // password are equal too, so a difference after them comes from the salt and nonce.
    EXPECT_EQ(ReadBytes(first).substr(0, 5), std::string("QNCF\x02"));
    EXPECT_NE(ReadBytes(first).substr(5), ReadBytes(second).substr(5));
}

TEST_F(CryptTest, DecryptIniFillsTheDocumentOrLeavesItAlone) {
    const std::string path = folder_.File("TRANSFRQ.XML");
    ASSERT_TRUE(crypt().EncryptFile(path, kPassword, R"(<ini><section name="QUERY"><max>5</max></section></ini>)",
                                    kAlgorithm, kFlag));
    ebank::Ini ini;
    ASSERT_TRUE(crypt().DecryptIni(ini, path, kPassword, kAlgorithm, kFlag));
    EXPECT_EQ(ini.GetField("QUERY", "max").GetValue(), "5");

    ebank::Ini kept;
    // A value already in the document shows whether a failed call cleared or replaced it.
    kept.SetValue("OLD", "k", "v");
    EXPECT_FALSE(crypt().DecryptIni(kept, path, "another password", kAlgorithm, kFlag));
    EXPECT_EQ(kept.GetField("OLD", "k").GetValue(), "v");

    // A text that is not an Ini raises the document library's parse error.
    ASSERT_TRUE(crypt().EncryptFile(path, kPassword, "<stream><a>1</a></stream>", kAlgorithm, kFlag));
    // Here decryption succeeds and parsing fails, so the caller gets an exception and not false.
    // The "ex:" prefix stands for a TException that is not a TIOException.
    EXPECT_EQ(componenttest::ThrownBy([&] { crypt().DecryptIni(kept, path, kPassword, kAlgorithm, kFlag); }),
              "ex:ET10046");
    EXPECT_EQ(kept.GetField("OLD", "k").GetValue(), "v");
}

// A wrong password, any changed byte, a cut or lengthened file and a file of
// another kind all fail, and hand nothing out.
TEST_F(CryptTest, WrongPasswordAndDamagedFilesFail) {
    const std::string plain = "<ini><section name=\"S\"><k>secret</k></section></ini>";
    const std::string path = folder_.File("ERRORDATAB.XML");
    ASSERT_TRUE(crypt().EncryptFile(path, kPassword, plain, kAlgorithm, kFlag));
    const std::string good = ReadBytes(path);
    // Returns a copy of the good file with the lowest bit of one byte inverted, so offset 0 turns
    // 'Q' (0x51) into 'P' (0x50).
    const auto flipped = [&](std::size_t offset) {
        std::string bytes = good;
        bytes[offset] = static_cast<char>(bytes[offset] ^ 0x01);
        return bytes;
    };

    struct Case {
        const char* what;
        std::string bytes;
        std::string password;
    };
    // The wrong password differs in its last letter only. The offsets hit each part of the file: 0
    // the magic, 4 the version, 5 the first salt byte, kHeaderSize - 1 the last nonce byte,
    // kHeaderSize + 3 the fourth ciphertext byte and the last byte the tag.
    const Case cases[] = {
        {"wrong password", good, "Qn3pI5eF8sFg7LiH8mKd"},
        {"magic", flipped(0), kPassword},
        {"version", flipped(4), kPassword},
        {"salt", flipped(5), kPassword},
        {"nonce", flipped(filecrypt::kHeaderSize - 1), kPassword},
        {"ciphertext", flipped(filecrypt::kHeaderSize + 3), kPassword},
        {"tag", flipped(good.size() - 1), kPassword},
        {"cut short", good.substr(0, good.size() - 1), kPassword},
        {"header only", good.substr(0, filecrypt::kHeaderSize), kPassword},
        {"lengthened", good + "x", kPassword},
        {"empty file", "", kPassword},
        {"plain XML", plain, kPassword},
    };
    for (const Case& c : cases) {
        // The file is written whole for each case, so damage does not add up.
        WriteBytes(path, c.bytes);
        EXPECT_EQ(Decrypted(path, c.password), "<failed:untouched>") << c.what;
    }
    EXPECT_EQ(Decrypted(folder_.File("absent.xml")), "<failed:untouched>");
}

TEST_F(CryptTest, OnlyAlgorithmFourWithFlagOneAndAPasswordAreAccepted) {
    const std::string path = folder_.File("x.xml");
    // A good file has to exist first: decryption is then refused for its arguments alone, and a
    // refused encryption has something it could overwrite.
    ASSERT_TRUE(crypt().EncryptFile(path, kPassword, "<ini/>", kAlgorithm, kFlag));
    const std::string before = ReadBytes(path);
    struct Case {
        std::int32_t algorithm;
        std::int32_t flag;
        std::string password;
    };
    // Each case changes one argument: the algorithm, the flag, or the password to an empty one.
    for (const Case& c : {Case{3, 1, kPassword}, Case{4, 0, kPassword}, Case{4, 1, ""}}) {
        EXPECT_FALSE(crypt().EncryptFile(path, c.password, "<ini>new</ini>", c.algorithm, c.flag)) << c.algorithm;
        std::string text = "untouched";
        EXPECT_FALSE(crypt().DecryptFile(text, path, c.password, c.algorithm, c.flag)) << c.algorithm;
        EXPECT_EQ(text, "untouched");
    }
    EXPECT_EQ(ReadBytes(path), before);
}

// The result is false exactly when the file was not written whole; the old
// file then stays as it was and no temporary file is left behind.
TEST_F(CryptTest, AFailedWriteReportsFalseAndKeepsTheOldFile) {
    const std::string path = folder_.File("SYSCONFIG.XML");
    ASSERT_TRUE(crypt().EncryptFile(path, kPassword, "<ini>old</ini>", kAlgorithm, kFlag));

    // Lowers only the soft limit and returns the old values. The hard limit stays, so the caller
    // may raise the soft one again.
    const auto limitFileSize = [](rlim_t bytes) {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        rlimit smaller = limit;
        smaller.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &smaller);
        return limit;
    };
    struct Case {
        const char* what;
        std::function<bool()> write;
    };
    // The zero-byte text passes its length, 15, because a string built from the bare literal would
    // end at the zero. The writes run inside the loop below, not while this table is built.
    const Case cases[] = {
        {"text with a zero byte",
         [&] { return crypt().EncryptFile(path, kPassword, std::string("<ini>\0cut</ini>", 15), kAlgorithm, kFlag); }},
        {"disk full halfway",
         [&] {
             // Writing past the limit fails with EFBIG once the signal is ignored.
             const auto previous = std::signal(SIGXFSZ, SIG_IGN);
             // The limit holds for the whole process and lies far below the 100000 bytes written,
             // so the write breaks off partway. SIGXFSZ would end the process by default, so it is
             // ignored before this.
             const rlimit saved = limitFileSize(4096);
             const bool written = crypt().EncryptFile(path, kPassword, std::string(100000, 'n'), kAlgorithm, kFlag);
             // The limit is restored before the signal handler, so no write meets the low limit
             // with the default action in place.
             setrlimit(RLIMIT_FSIZE, &saved);
             std::signal(SIGXFSZ, previous);
             return written;
         }},
        {"target is a folder",
         [&] {
             // This folder stays until the end of the test and is one of the two entries counted
             // there.
             fs::create_directory(folder_.File("AFOLDER"));
             return crypt().EncryptFile(folder_.File("AFOLDER"), kPassword, "<ini/>", kAlgorithm, kFlag);
         }},
        {"no such folder",
         [&] { return crypt().EncryptFile(folder_.File("missing/x.xml"), kPassword, "<ini/>", kAlgorithm, kFlag); }},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.write()) << c.what;
        // The old text must still decrypt after each failure, also after those aimed at another
        // path.
        EXPECT_EQ(Decrypted(path), "<ini>old</ini>") << c.what;
    }
    // A temporary file left by one of the cases, or a "missing" folder created on the way, would
    // raise the count.
    EXPECT_EQ(FileCount(folder_.Path()), 2u);  // SYSCONFIG.XML and AFOLDER
    EXPECT_TRUE(fs::is_directory(folder_.File("AFOLDER")));
}

}  // namespace
