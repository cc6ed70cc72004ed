// The versions the about box lists: files of this project carry the
// project version in a note read from the file (never by loading it), other
// files none, malformed files none; folders are scanned by pattern.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>

#include "ebank/main/file_io.h"
#include "platform/module_loader.h"
#include "platform/module_path.h"
#include "server/Comfileattr.h"
#include "tests/server/server_test_support.h"

namespace {

namespace fs = std::filesystem;

// Gets the version by loading the module, a different way from the file reading under test, so the
// two can be compared. The string is held in its own variable before the module is freed.
std::string ProjectVersion() {
    platform::ModuleHandle module = platform::LoadModule(KAVROBANK_MODULE);
    const std::string version = platform::ModuleVersion(module);
    platform::FreeModule(module);
    return version;
}

TEST(FileVersion, OfModulesAndOtherFiles) {
    const std::string version = ProjectVersion();
    // Unreadable files also yield an empty version, so without this check the comparisons below
    // could pass with nothing read.
    ASSERT_FALSE(version.empty());
    TFileOptions files;
    EXPECT_EQ(files.GetFileVersion(KAVROBANK_MODULE), version);
    EXPECT_EQ(files.GetFileVersion(QNSERVER_PROGRAM), version) << "the main program";
    EXPECT_EQ(files.GetFileVersion(platform::ProgramPath()), "") << "a program without the note";

    servertest::TempFolder folder;
    ASSERT_TRUE(ebank::WriteStringToFile(folder.File("notes.txt"), "text", "wb"));
    ASSERT_TRUE(ebank::WriteStringToFile(folder.File("fake.so"), "not an ELF file", "wb"));
    EXPECT_EQ(files.GetFileVersion(folder.File("notes.txt")), "");
    EXPECT_EQ(files.GetFileVersion(folder.File("fake.so")), "");
    EXPECT_EQ(files.GetFileVersion(folder.File("absent.so")), "");
}

// Where the version note of a module's bytes begins (its size fields).
std::size_t NoteAt(const std::string& bytes) {
    // The search includes the closing NUL, nine bytes in total. In an ELF note three 4-byte fields
    // precede the name (name size, text size, type), so the note starts 12 bytes earlier; a match
    // below 12 is turned down before the subtraction can wrap.
    const std::size_t name = bytes.find(std::string("QnClient\0", 9));
    return name == std::string::npos || name < 12 ? std::string::npos : name - 12;
}

// Copies byte by byte because the offset need not be aligned for the type. The value lands in the
// machine's own byte order, and the caller must leave room for its full width after `at`.
void Put32(std::string& bytes, std::size_t at, std::uint32_t value) { std::memcpy(&bytes[at], &value, sizeof(value)); }
void Put64(std::string& bytes, std::size_t at, std::uint64_t value) { std::memcpy(&bytes[at], &value, sizeof(value)); }

TEST(FileVersion, MalformedFilesGiveNoVersion) {
    std::string module;
    ASSERT_TRUE(ebank::ReadFileToString(KAVROBANK_MODULE, module, "rb"));
    const std::size_t note = NoteAt(module);
    ASSERT_NE(note, std::string::npos);
    // Offsets in the ELF64 header: e_phoff 32, e_phentsize 54, e_phnum 56.
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    // Offsets from `note`: 0 is the name size, 4 the text size, 8 the type. The nine-byte name is
    // padded to 12, so the text starts at 12 + 12 = 24. Bytes 4 and 5 of the file hold the ELF
    // class and byte order. The lambdas using `note` capture it by reference and run while it is
    // in scope.
    const Case cases[] = {
        {"empty", [](std::string& b) { b.clear(); }},
        {"header cut", [](std::string& b) { b.resize(40); }},
        {"headers cut", [&](std::string& b) { b.resize(note); }},
        {"32-bit class", [](std::string& b) { b[4] = 1; }},
        {"big-endian", [](std::string& b) { b[5] = 2; }},
        {"segment table past the end", [](std::string& b) { Put64(b, 32, 0xfffffffffffff000ull); }},
        {"thousands of segments", [](std::string& b) { b[56] = '\xff'; b[57] = '\xff'; }},
        {"odd segment entry size", [](std::string& b) { b[54] = 40; }},
        {"name longer than the segment", [&](std::string& b) { Put32(b, note, 0xfffffff0u); }},
        {"text longer than the segment", [&](std::string& b) { Put32(b, note + 4, 0x7fffffffu); }},
        {"text not printable", [&](std::string& b) { b[note + 24] = '\x01'; }},
        {"another note type", [&](std::string& b) { Put32(b, note + 8, 77); }},
    };
    servertest::TempFolder folder;
    TFileOptions files;
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one damage from adding to the next.
        std::string bytes = module;
        c.damage(bytes);
        ASSERT_TRUE(ebank::WriteStringToFile(folder.File("damaged.so"), bytes, "wb"));
        EXPECT_EQ(files.GetFileVersion(folder.File("damaged.so")), "") << c.what;
    }
    ASSERT_TRUE(ebank::WriteStringToFile(folder.File("whole.so"), module, "wb"));
    // The control case: a copy written the same way still has its version, so the empty results
    // above come from the damage and not from the copying.
    EXPECT_FALSE(files.GetFileVersion(folder.File("whole.so")).empty()) << "the undamaged copy has its version";
    EXPECT_EQ(files.GetFileVersion(folder.Path().string()), "") << "a folder";
}

TEST(FileVersion, ALibraryIsReadWithoutRunningIt) {
    servertest::TempFolder folder;
    fs::create_directories(folder.File("plugin"));
    fs::copy_file(CONSTRUCTOR_PROBE_MODULE, folder.File("plugin/libProbe.so"));
    const std::string mark = folder.File("ran");
    // Tells the probe library where to leave its mark when it is loaded, so it has to be set
    // before the scan.
    ASSERT_EQ(setenv("QN_PROBE_MARK", mark.c_str(), 1), 0);

    TFileOptions files;
    ebank::Row row;
    // The scan must come before the deliberate load below: once the mark exists, it can no longer
    // show that reading left the library alone.
    files.ScanDirectory(folder.File("plugin"), "*", row, kLibraryExtension);
    EXPECT_EQ(row.GetField("libProbe.so").GetValue(), "9.8.7.6");
    EXPECT_FALSE(fs::exists(mark)) << "reading its version ran the library";

    // The probe does tell when it is loaded.
    platform::ModuleHandle loaded = platform::LoadModule(folder.File("plugin/libProbe.so"));
    ASSERT_NE(loaded, nullptr) << platform::LastModuleError();
    EXPECT_TRUE(fs::exists(mark));
    platform::FreeModule(loaded);
    unsetenv("QN_PROBE_MARK");
}

TEST(ScanDirectory, GroupsByExtensionInNameOrder) {
    servertest::TempFolder folder;
    fs::copy_file(KAVROBANK_MODULE, folder.File("libkavrobank.so"));
    ASSERT_TRUE(ebank::WriteStringToFile(folder.File("libplain.so"), "not an ELF file", "wb"));
    ASSERT_TRUE(ebank::WriteStringToFile(folder.File("QnServer"), "#!/bin/sh\n", "wb"));
    ASSERT_TRUE(ebank::WriteStringToFile(folder.File("readme"), "no program", "wb"));
    ASSERT_TRUE(ebank::WriteStringToFile(folder.File("notes.txt"), "text", "wb"));
    // A hidden file and, next, a folder both carry the library extension, yet neither may appear
    // in the result.
    ASSERT_TRUE(ebank::WriteStringToFile(folder.File(".hidden.so"), "x", "wb"));
    fs::create_directory(folder.File("sub.so"));
    // The execute permission is what separates QnServer from readme: both lack an extension, and
    // just QnServer is listed as a program.
    fs::permissions(folder.File("QnServer"), fs::perms::owner_all);

    TFileOptions files;
    ebank::Row row;
    // A field from before the scan; the comparison below fails if the scan adds to the row instead
    // of emptying it.
    row.SetField(ebank::Field("stale", "1"));
    // The folder is passed without a closing slash here and with one further down, and both forms
    // must work.
    const std::string noSlash = folder.Path().string();
    files.ScanDirectory(noSlash, "*", row, kLibraryExtension);
    // The expected row is built on the spot and compared as text. The unreadable library keeps its
    // place with an empty version.
    EXPECT_EQ(row.ToString(), [&] {
        ebank::Row expected;
        expected.SetField(ebank::Field("libkavrobank.so", ProjectVersion()));
        expected.SetField(ebank::Field("libplain.so", ""));
        return expected.ToString();
    }());

    files.ScanDirectory(noSlash + "/", "*", row, kProgramExtension);
    // An empty row has no first field to look at, so it is turned into "" and fails the comparison
    // instead of dereferencing the end iterator.
    ASSERT_EQ(row.FieldsBegin() == row.FieldsEnd() ? "" : row.FieldsBegin()->first, "QnServer");
    EXPECT_EQ(std::distance(row.FieldsBegin(), row.FieldsEnd()), 1);

    files.ScanDirectory(noSlash, "libk*", row, kLibraryExtension);
    EXPECT_TRUE(row.HasField("libkavrobank.so"));
    EXPECT_FALSE(row.HasField("libplain.so"));

    // The row still holds libkavrobank.so from the scan before, so a missing folder has to clear
    // it as well.
    files.ScanDirectory(folder.File("missing"), "*", row, kLibraryExtension);
    EXPECT_EQ(row.FieldsBegin(), row.FieldsEnd());
}

}  // namespace
