// The main program's own additions to the document library.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "ebank/ebstream.h"
#include "ebank/ini.h"
#include "ebank/main/base64.h"
#include "ebank/main/conversions.h"
#include "ebank/main/file_io.h"
#include "ebank/row.h"
#include "ebank/xml_reader.h"
#include "test_support.h"

using namespace ebank;
using ebank_test::RaisedCodes;
namespace fs = std::filesystem;

namespace {

TEST(Base64, Decode) {
    // Each character carries six bits and four of them make three bytes. In "+/8=" the values 62,
    // 63 and 60 give the bits 111110 111111 111100, of which the first sixteen are the bytes FB
    // and FF. A single character left at the end is too little for a byte and yields nothing.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"TWFu", "Man"},
        {"Zm9vYmFy", "foobar"},
        {"+/8=", "\xFB\xFF"},
        {"TWE=", "Ma"},
        {"TWE", "Ma"},                // a three-character tail with or without "="
        {"TQ==", "M"},
        {"TQ=", ""},                  // a two-character tail needs "=="
        {"TQ", ""},
        {"TWFuTQ", ""},               // ... and empties the whole result
        {"TW\r\nF u", "Man"},         // bytes outside the alphabet are skipped
        {"TWFu=TWFu", "Man"},         // the first "=" ends the text
        {"T", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Decode(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(Base64CharValue('A'), 0);
    EXPECT_EQ(Base64CharValue('a'), 26);
    EXPECT_EQ(Base64CharValue('0'), 52);
    EXPECT_EQ(Base64CharValue('/'), 63);
    // Real digits have values from 0 to 63, so 65 marks the padding as something that is not a
    // digit.
    EXPECT_EQ(Base64CharValue('='), 65);
    EXPECT_EQ(Base64DecodeBuffer(nullptr, 4, nullptr, 4), 0);
}

// Reading stops once the bytes written leave fewer than three places free.
TEST(Base64, DecodeBufferStopsNearItsCapacity) {
    // With room for 5, the first group leaves two places free and decoding stops after "Man". With
    // room for 6 it leaves three, so the next group is still read. The first case has fewer than
    // three places from the start and writes nothing.
    const struct {
        const char* text;
        int capacity;
        std::string expected;
    } cases[] = {
        {"TWFuTWFu", 2, ""},
        {"TWFuTWFu", 5, "Man"},
        {"TWFuTWFu", 6, "ManMan"},
        {"TWFuTWE", 5, "Man"},       // the tail is not reached
        {"TWFuTWE", 6, "ManMa"},
    };
    for (const auto& c : cases) {
        // The array is larger than any capacity in the table, so it is the capacity argument that
        // limits the output.
        unsigned char buffer[16] = {};
        const int written = Base64DecodeBuffer(c.text, static_cast<int>(std::strlen(c.text)), buffer, c.capacity);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(written)), c.expected)
            << c.text << " in " << c.capacity;
    }
}

TEST(Conversions, StringToLong) {
    // Leading whitespace is skipped, one sign is accepted, and reading stops at the first
    // character that is not a digit. So "- 3" gives 0 because a blank follows the sign, and "0x10"
    // gives 0 because it stops at the x. Values beyond 32 bits are clamped to the nearest limit.
    const struct {
        std::string text;
        std::int32_t expected;
    } cases[] = {
        {"42", 42},       {"  42abc", 42}, {"-7", -7}, {"+5", 5},  {"\t\n 3", 3},
        {"abc", 0},       {"", 0},         {"- 3", 0}, {"0x10", 0},
        {"99999999999", std::numeric_limits<std::int32_t>::max()},
        {"-99999999999", std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringToLong(c.text), c.expected) << c.text;
    }
}

TEST(Conversions, BytesAndStrings) {
    // Zero bytes at both ends show that the given length decides what is copied, not a terminator.
    const unsigned char bytes[] = {0x00, 0xFF, 'a', 0x00};
    const std::string text = BytesToString(bytes, 4);
    // The literal is written in two pieces because in one piece the "a" would be read as another
    // hex digit of \xFF.
    EXPECT_EQ(text, std::string("\x00\xFF" "a\x00", 4));
    EXPECT_EQ(BytesToString(bytes, 0), "");

    unsigned char out[5] = {9, 9, 9, 9, 9};
    StringToBytes(text, out);
    EXPECT_EQ(0, std::memcmp(out, bytes, 4));
    EXPECT_EQ(out[4], 9);  // no terminator
}

// Gives each test its own folder under the system's temporary directory, named after the test so
// that tests running side by side do not share files. TearDown removes it with everything inside.
// Entries lists what the folder holds, which is how a test notices a leftover temporary file.
class FileIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("ebank_file_io_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that died before TearDown may have left files here, and Entries would count them.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
};

TEST_F(FileIoTest, WriteReplacesTheFileAndLeavesNothingElse) {
    const std::string path = (folder_ / "cert.dat").string();
    // The literal has eleven characters, and the twelfth byte is its own terminator. The data
    // therefore starts and ends with a zero byte, which a write or read that stops at zeros would
    // lose.
    const std::string data("\x00\x01 binary \xFF", 12);
    ASSERT_TRUE(WriteStringToFile(path, "old content that is longer", "wb"));
    ASSERT_TRUE(WriteStringToFile(path, data, "wb"));
    std::string read;
    ASSERT_TRUE(ReadFileToString(path, read, "rb"));
    EXPECT_EQ(read, data);
    EXPECT_EQ(Entries(), std::vector<std::string>{"cert.dat"});

    // Writing empty text succeeds and leaves an empty file, with nothing of the old content.
    ASSERT_TRUE(WriteStringToFile(path, "", "wb"));
    ASSERT_TRUE(ReadFileToString(path, read, "rb"));
    EXPECT_EQ(read, "");
}

TEST_F(FileIoTest, ALinkIsWrittenThrough) {
    const fs::path real = folder_ / "real.dat";
    ASSERT_TRUE(WriteStringToFile(real.string(), "old", "wb"));
    fs::create_symlink(real, folder_ / "link.dat");
    // The data must reach the file behind the link. Moving a new file onto the link's own path
    // would replace the link and leave real.dat with its old content.
    ASSERT_TRUE(WriteStringToFile((folder_ / "link.dat").string(), "new", "wb"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.dat"));
    std::string read;
    ASSERT_TRUE(ReadFileToString(real.string(), read, "rb"));
    EXPECT_EQ(read, "new");
}

TEST_F(FileIoTest, AFailedWriteKeepsTheOldFile) {
    // The target is a folder: the new file cannot take its place.
    const fs::path target = folder_ / "busy";
    fs::create_directories(target / "inside");
    EXPECT_FALSE(WriteStringToFile(target.string(), "data", "wb"));
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_EQ(Entries(), std::vector<std::string>{"busy"});  // no temporary left behind

    // A missing parent folder makes the write fail.
    EXPECT_FALSE(WriteStringToFile((folder_ / "missing" / "f").string(), "data", "wb"));
}

TEST_F(FileIoTest, AFailedFlushIsAFailure) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this machine";
    }
    // This device can be opened but refuses data with a no-space error. A few bytes may wait in a
    // buffer, so the error can first appear at the flush or close, and the result has to report
    // it.
    EXPECT_FALSE(WriteStringToFile("/dev/full", "data", "ab"));
}

TEST_F(FileIoTest, ReadFailuresLeaveTheOutputEmpty) {
    // The old text is put in before each read to show that the function clears the output itself,
    // even when it fails.
    std::string read = "stale";
    EXPECT_FALSE(ReadFileToString((folder_ / "missing").string(), read, "rb"));
    EXPECT_EQ(read, "");

    read = "stale";
    // On Linux a folder can be opened for reading and fails only when it is read, so a successful
    // open is not enough.
    EXPECT_FALSE(ReadFileToString(folder_.string(), read, "rb"));  // a folder is not a file
    EXPECT_EQ(read, "");

    const std::string empty = (folder_ / "empty").string();
    std::ofstream(empty).close();
    read = "stale";
    // An empty file is a success. Only the return value tells it from a failure, because the text
    // is empty in both cases.
    EXPECT_TRUE(ReadFileToString(empty, read, "rb"));
    EXPECT_EQ(read, "");
}

TEST(RowText, ReadsASingleRow) {
    const Row row("<?xml version=\"1.0\" encoding=\"GBK\"?><section name=\"S\"><a>1</a><b k=\"v\">2</b></section>");
    EXPECT_EQ(row.GetName(), "section");
    EXPECT_EQ(row.GetEncoding(), "GBK");
    EXPECT_EQ(row.GetAttributes(), (MapString{{"name", "S"}}));
    EXPECT_EQ(row.GetField("a").GetValue(), "1");
    EXPECT_EQ(row.GetField("b").GetAttributes(), (MapString{{"k", "v"}}));
    // Writing, reading and writing again must give the same text, so nothing the row writes is
    // lost when it is read back.
    EXPECT_EQ(Row(row.ToString()).ToString(), row.ToString());

    // Empty text, an element nested inside a field, an unclosed root and a document type
    // declaration all end in the same code.
    for (const std::string text : {"", "<row><a><b/></a></row>", "<row>", "<!DOCTYPE row><row/>"}) {
        EXPECT_EQ(RaisedCodes([&] { Row r(text); }), "ET10057") << text;
    }
}

TEST(IniSectionFromRow, TheGivenNameWins) {
    Row row;
    row.SetName("other");
    row.SetEncoding("GBK");
    row.SetAttribute("name", "fromRow");
    row.SetAttribute("extra", "1");
    row.SetField(Field("k", "v"));

    // The given name replaces the row's name attribute, while the other attributes and the fields
    // are copied. The row's tag and encoding are not taken over.
    const IniSection section("given", row);
    EXPECT_EQ(section.GetName(), "section");
    EXPECT_EQ(section.GetEncoding(), "UTF-8");
    EXPECT_EQ(section.GetAttributes(), (MapString{{"extra", "1"}, {"name", "given"}}));
    EXPECT_EQ(section.GetField("k").GetValue(), "v");

    Ini ini;
    // The section is found under "published", although the row's own name attribute says
    // "fromRow".
    ini.AddSectionFromRow("published", row);
    EXPECT_EQ(ini.GetSectionNames(), StringVector{"published"});
    EXPECT_EQ(ini.GetField("published", "k").GetValue(), "v");
}

TEST(EBStreamFieldsRow, CopiesTheTopLevelFields) {
    EBStream stream;
    stream.SetAttribute("v", "1");
    EXPECT_EQ(stream.GetFieldsRow().GetFieldAt(0).GetName(), "");
    // The field b is set before a, yet a comes out at position 0, because positions follow the
    // order of names and not of insertion.
    stream.SetField("b", "2");
    stream.SetField("a", "1");
    Row nested;
    nested.SetField(Field("c", "3"));
    // The field of this nested row must stay out of the result, which holds the message's own
    // fields alone.
    stream.AddRow(nested);

    const Row row = stream.GetFieldsRow();
    EXPECT_EQ(row.GetName(), "row");
    EXPECT_TRUE(row.GetAttributes().empty());
    EXPECT_EQ(row.GetFieldAt(0).GetName(), "a");
    EXPECT_EQ(row.GetFieldAt(1).GetName(), "b");
    EXPECT_FALSE(row.HasField("c"));
}

}  // namespace
