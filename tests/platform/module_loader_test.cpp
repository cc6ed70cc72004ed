/*
 * Loads probe modules, whose paths come from the PROBE_MODULE and PROBE_MODULE_MISSING2 macros,
 * and looks up their entries by ordinal and by name. The addresses are cast to the function types
 * declared first, which must match the probe's functions, since a cast can't check this. Loaded
 * modules are state shared by the whole process, and one test needs the probe to be unloaded when
 * it starts. Further tests cover null handles, file names and folder paths.
 */
#include "platform/module_loader.h"
#include "platform/module_path.h"

#include <gtest/gtest.h>

namespace {

using AddFn = int (*)(int, int);
using NameFn = const char* (*)();
using CounterFn = int (*)();

TEST(ModuleLoader, BindsByOrdinalAndByNameToTheSameEntry) {
    platform::ModuleHandle module = platform::LoadModule(PROBE_MODULE);
    ASSERT_NE(module, nullptr) << platform::LastModuleError();

    auto add = reinterpret_cast<AddFn>(platform::ProcByOrdinal(module, 1));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_EQ(platform::ProcByOrdinal(module, 1), platform::ProcByName(module, "ProbeAdd"));
    EXPECT_STREQ(reinterpret_cast<NameFn>(platform::ProcByOrdinal(module, 2))(), "probe");

    // Ordinals need not be contiguous; a gap binds nothing.
    EXPECT_NE(platform::ProcByOrdinal(module, 7), nullptr);
    // Zero, both ends of the gap between 2 and 7, the number after 7 and one far past it.
    for (unsigned absent : {0u, 3u, 6u, 8u, 1000u}) {
        EXPECT_EQ(platform::ProcByOrdinal(module, absent), nullptr) << absent;
    }
    EXPECT_EQ(platform::ProcByName(module, "NoSuchEntry"), nullptr);
    EXPECT_FALSE(platform::ModuleVersion(module).empty());
    EXPECT_TRUE(platform::FreeModule(module));
}

TEST(ModuleLoader, CopyWithAnEntryLeftOutLacksOnlyThatOrdinal) {
    platform::ModuleHandle module = platform::LoadModule(PROBE_MODULE_MISSING2);
    ASSERT_NE(module, nullptr) << platform::LastModuleError();
    EXPECT_NE(platform::ProcByOrdinal(module, 1), nullptr);
    // The other two keep their numbers: ordinal 7 doesn't move up to fill the place of 2.
    EXPECT_EQ(platform::ProcByOrdinal(module, 2), nullptr);
    EXPECT_NE(platform::ProcByOrdinal(module, 7), nullptr);
    platform::FreeModule(module);
}

TEST(ModuleLoader, FindLoadedModuleSharesTheInstance) {
    // Holds only while no load of the probe from an earlier test is still open.
    EXPECT_EQ(platform::FindLoadedModule(PROBE_MODULE), nullptr);
    platform::ModuleHandle first = platform::LoadModule(PROBE_MODULE);
    ASSERT_NE(first, nullptr);
    platform::ModuleHandle found = platform::FindLoadedModule(PROBE_MODULE);
    ASSERT_EQ(found, first);
    auto viaFirst = reinterpret_cast<CounterFn>(platform::ProcByOrdinal(first, 7));
    auto viaFound = reinterpret_cast<CounterFn>(platform::ProcByOrdinal(found, 7));
    // The first count is read, not assumed, because earlier calls may have raised it.
    const int before = viaFirst();
    EXPECT_EQ(viaFound(), before + 1);  // one static state in the process
    // The find is released as well as the load, one FreeModule for each.
    platform::FreeModule(found);
    platform::FreeModule(first);
}

TEST(ModuleLoader, FailuresGiveNull) {
    EXPECT_EQ(platform::LoadModule(""), nullptr);
    EXPECT_EQ(platform::LoadModule("/nonexistent/libNothing.so"), nullptr);
    EXPECT_FALSE(platform::LastModuleError().empty());
    EXPECT_EQ(platform::ProcByOrdinal(nullptr, 1), nullptr);
    EXPECT_EQ(platform::ProcByName(nullptr, "ProbeAdd"), nullptr);
    EXPECT_FALSE(platform::FreeModule(nullptr));
    EXPECT_EQ(platform::ModuleVersion(nullptr), "");
}

TEST(ModuleLoader, MapsDesignedNamesToFileNames) {
    // A final .dll goes, in either letter case, while other dots stay: EKAVRO.x86.dll keeps .x86.
    // The lib prefix goes before the last path part, not before the folder.
    const struct {
        const char* designed;
        const char* file;
    } cases[] = {
        {"PubInfo.dll", "libPubInfo.so"},
        {"EKAVRO.x86.dll", "libEKAVRO.x86.so"},
        {"Crypt.DLL", "libCrypt.so"},
        {"/opt/qn/Bin/SafeCom.dll", "/opt/qn/Bin/libSafeCom.so"},
        {"kavrobank", "libkavrobank.so"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::ModuleFileName(c.designed), c.file) << c.designed;
}

TEST(ModulePath, FoldersEndWithASlash) {
    const std::string program = platform::ProgramFolder();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.back(), '/');
    EXPECT_EQ(platform::ModuleFolderOf(reinterpret_cast<const void*>(&platform::ProgramFolder)), program);

    platform::ModuleHandle module = platform::LoadModule(PROBE_MODULE);
    ASSERT_NE(module, nullptr);
    // Asked before FreeModule, as the address means nothing once the module is unloaded.
    const std::string probeFolder = platform::ModuleFolderOf(platform::ProcByOrdinal(module, 1));
    EXPECT_EQ(platform::FolderOf(PROBE_MODULE), probeFolder);
    platform::FreeModule(module);

    EXPECT_EQ(platform::FolderOf("name"), "");
    EXPECT_EQ(platform::FolderOf("/a/b"), "/a/");
}

}  // namespace
