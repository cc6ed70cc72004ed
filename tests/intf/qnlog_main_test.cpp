// The main program's build: its shared objects at load and the gate of Log.
#include <gtest/gtest.h>

#include "log_test_folder.h"

namespace {

// Reads the process-wide objects without setting them. The missing LogFlag field matters most: it
// keeps Log silent until settings arrive.
TEST(MainProgramGlobals, EmptyAtLoad) {
    EXPECT_FALSE(gEnableWhiteList);
    EXPECT_FALSE(gCoreConfigRow.HasField("LogFlag"));
    EXPECT_EQ(gSysCfgRow.FieldsBegin(), gSysCfgRow.FieldsEnd());
    EXPECT_EQ(gServerList.GetRowCount(), 0u);
    EXPECT_EQ(gWhiteList.GetRowCount(), 0u);
    for (const std::string* text : {&gCertIndex, &gCspCode, &gFileCert, &gLoginMachineInfo, &gMachineInfo}) {
        EXPECT_TRUE(text->empty());
    }
    EXPECT_EQ(gPubInfoIntf, nullptr);
    EXPECT_EQ(gSafeComIntf, nullptr);
}

using MainLogTest = LogFolderTest;

TEST_F(MainLogTest, SilentUntilTheCoreSettingsSayY) {
    // A fixed name makes the path known whatever the date.
    gLogFileName = "20240305.LOG";
    Log("before settings", "");
    EXPECT_FALSE(std::filesystem::exists(LogPath("20240305.LOG")));
    gCoreConfigRow.SetField(ebank::Field("LogFlag", "Y"));
    Log("用户登录成功", "");
    // The search starts at ") * " because the time and thread id before it vary; the empty body
    // leaves "[]".
    EXPECT_NE(ReadFile(LogPath("20240305.LOG")).find(") * 用户登录成功[]\r\n"), std::string::npos);
}

}  // namespace
