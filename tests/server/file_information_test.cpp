// The versions the about box lists: modules of this project carry the
// project version, other files none; folders are scanned by pattern.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ebank/main/file_io.h"
#include "platform/module_loader.h"
#include "platform/module_path.h"
#include "server/Comfileattr.h"
#include "tests/server/server_test_support.h"

namespace {

namespace fs = std::filesystem;

std::string ProjectVersion() {
    platform::ModuleHandle module = platform::LoadModule(KAVROBANK_MODULE);
    const std::string version = platform::ModuleVersion(module);
    platform::FreeModule(module);
    return version;
}

TEST(FileVersion, OfModulesAndOtherFiles) {
    const std::string version = ProjectVersion();
    ASSERT_FALSE(version.empty());
    TFileOptions files;
    EXPECT_EQ(files.GetFileVersion(KAVROBANK_MODULE), version);
    EXPECT_EQ(files.GetFileVersion(platform::ProgramPath()), version) << "the running program";

    servertest::TempFolder folder;
    ASSERT_TRUE(ebank::WriteStringToFile(folder.File("notes.txt"), "text", "wb"));
    ASSERT_TRUE(ebank::WriteStringToFile(folder.File("fake.so"), "not an ELF file", "wb"));
    EXPECT_EQ(files.GetFileVersion(folder.File("notes.txt")), "");
    EXPECT_EQ(files.GetFileVersion(folder.File("fake.so")), "");
    EXPECT_EQ(files.GetFileVersion(folder.File("absent.so")), "");
}

TEST(ScanDirectory, GroupsByExtensionInNameOrder) {
    servertest::TempFolder folder;
    fs::copy_file(KAVROBANK_MODULE, folder.File("libkavrobank.so"));
    ASSERT_TRUE(ebank::WriteStringToFile(folder.File("libplain.so"), "not an ELF file", "wb"));
    ASSERT_TRUE(ebank::WriteStringToFile(folder.File("QnServer"), "#!/bin/sh\n", "wb"));
    ASSERT_TRUE(ebank::WriteStringToFile(folder.File("readme"), "no program", "wb"));
    ASSERT_TRUE(ebank::WriteStringToFile(folder.File("notes.txt"), "text", "wb"));
    ASSERT_TRUE(ebank::WriteStringToFile(folder.File(".hidden.so"), "x", "wb"));
    fs::create_directory(folder.File("sub.so"));
    fs::permissions(folder.File("QnServer"), fs::perms::owner_all);

    TFileOptions files;
    ebank::Row row;
    row.SetField(ebank::Field("stale", "1"));
    const std::string noSlash = folder.Path().string();
    files.ScanDirectory(noSlash, "*", row, kLibraryExtension);
    EXPECT_EQ(row.ToString(), [&] {
        ebank::Row expected;
        expected.SetField(ebank::Field("libkavrobank.so", ProjectVersion()));
        expected.SetField(ebank::Field("libplain.so", ""));
        return expected.ToString();
    }());

    files.ScanDirectory(noSlash + "/", "*", row, kProgramExtension);
    ASSERT_EQ(row.FieldsBegin() == row.FieldsEnd() ? "" : row.FieldsBegin()->first, "QnServer");
    EXPECT_EQ(std::distance(row.FieldsBegin(), row.FieldsEnd()), 1);

    files.ScanDirectory(noSlash, "libk*", row, kLibraryExtension);
    EXPECT_TRUE(row.HasField("libkavrobank.so"));
    EXPECT_FALSE(row.HasField("libplain.so"));

    files.ScanDirectory(folder.File("missing"), "*", row, kLibraryExtension);
    EXPECT_EQ(row.FieldsBegin(), row.FieldsEnd());
}

}  // namespace
