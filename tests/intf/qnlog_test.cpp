#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <thread>
#include <vector>

#include "intf/Qnlog_mask.h"
#include "log_test_folder.h"
#include "platform/thread_info.h"

namespace {

TEST(LogLine, Format) {
    const LogTime t{2024, 3, 5, 7, 8, 9, 45};
    const struct {
        const char* what;
        std::string title;
        std::string body;
        std::string line;
    } cases[] = {
        {"title and body", "listen begin", "abc", "<2024-03-05 - 07:08:09:045>(1234) * listen begin[abc]\r\n"},
        {"empty title of LogA2", "", "<stream/>", "<2024-03-05 - 07:08:09:045>(1234) * [<stream/>]\r\n"},
        {"both empty", "", "", "<2024-03-05 - 07:08:09:045>(1234) * []\r\n"},
        {"line breaks become CRLF", "t\n", "a\nb\r\nc", "<2024-03-05 - 07:08:09:045>(1234) * t\r\n[a\r\nb\r\nc]\r\n"},
        {"UTF-8 passes as it is", "错误码:", "ED11308", "<2024-03-05 - 07:08:09:045>(1234) * 错误码:[ED11308]\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatLogLine(t, 1234, c.title, c.body), c.line) << c.what;
    EXPECT_EQ(FormatLogLine(LogTime{1999, 12, 31, 23, 59, 59, 999}, 7, "x", "y"),
              "<1999-12-31 - 23:59:59:999>(7) * x[y]\r\n");
}

TEST(LogLine, DayFileNames) {
    const struct {
        LogTime time;
        const char* main;
        const char* a2;
    } cases[] = {
        {{2024, 3, 5, 23, 59, 59, 999}, "20240305.LOG", "20240305_A2.LOG"},
        {{2024, 3, 6, 0, 0, 0, 1}, "20240306.LOG", "20240306_A2.LOG"},
        {{2025, 12, 31, 12, 0, 0, 0}, "20251231.LOG", "20251231_A2.LOG"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MainLogFileName(c.time), c.main);
        EXPECT_EQ(A2LogFileName(c.time), c.a2);
    }
}

using WriteLogTest = LogFolderTest;

TEST_F(WriteLogTest, AppendsMaskedLinesToAPrivateFile) {
    WriteLog(gLogLocker, "day.LOG", "QnLogin", "<list name=\"MaskField\"><row><passWord>pw</passWord></row></list>");
    WriteLog(gLogLocker, "day.LOG", "", "second");
    const std::string text = ReadFile(LogPath("day.LOG"));
    const std::string tid = std::to_string(platform::CurrentThreadId());
    const std::regex expected(
        "<\\d{4}-\\d{2}-\\d{2} - \\d{2}:\\d{2}:\\d{2}:\\d{3}>\\(" + tid +
        "\\) \\* QnLogin\\[<list name=\"MaskField\"><row><passWord>\\*\\*</passWord></row></list>\\]\r\n"
        "<\\d{4}-\\d{2}-\\d{2} - \\d{2}:\\d{2}:\\d{2}:\\d{3}>\\(" + tid + "\\) \\* \\[second\\]\r\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;

    struct stat info {};
    ASSERT_EQ(::stat(LogPath("day.LOG").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(WriteLogTest, NullTextsWriteNothing) {
    WriteLog(gLogLocker, nullptr, "t", "b");
    WriteLog(gLogLocker, "day.LOG", nullptr, "b");
    WriteLog(gLogLocker, "day.LOG", "t", nullptr);
    EXPECT_FALSE(std::filesystem::exists(gLogFolder));
}

TEST_F(WriteLogTest, UnreadableListIsWrittenWithAPlaceholder) {
    EXPECT_NO_THROW(WriteLog(gLogLocker, "day.LOG", "t", "<list name=\"MaskField\"><row><passWord>secret"));
    const std::string text = ReadFile(LogPath("day.LOG"));
    EXPECT_NE(text.find(std::string("t[") + kHiddenMaskFieldList + "]\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos);
}

TEST_F(WriteLogTest, FileThatCannotBeOpenedIsSkipped) {
    std::filesystem::create_directories(LogPath("day.LOG"));  // a folder where the file should be
    EXPECT_NO_THROW(WriteLog(gLogLocker, "day.LOG", "t", "b"));
    EXPECT_TRUE(std::filesystem::is_directory(LogPath("day.LOG")));
}

TEST_F(WriteLogTest, LinesOfManyThreadsStayWhole) {
    constexpr int kThreads = 8;
    constexpr int kLines = 50;
    const std::string body(300, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&body] {
            for (int i = 0; i < kLines; ++i) WriteLog(gLogLocker, "day.LOG", "t", body.c_str());
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::istringstream lines(ReadFile(LogPath("day.LOG")));
    const std::regex line("<[^>]+>\\(\\d+\\) \\* t\\[x{300}\\]\r");
    int count = 0;
    for (std::string text; std::getline(lines, text); ++count) {
        ASSERT_TRUE(std::regex_match(text, line)) << text;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

using LogGateTest = LogFolderTest;

TEST_F(LogGateTest, LogA2FollowsItsSwitch) {
    gA2LogEnabled = false;
    LogA2("off");
    EXPECT_FALSE(std::filesystem::exists(gLogFolder));
    gA2LogEnabled = true;
    LogA2(std::string("on"));
    gA2LogEnabled = false;
    LogA2("off again");
    const std::string text = ReadDayFiles("_A2.LOG");
    EXPECT_NE(text.find(") * [on]\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("off"), std::string::npos) << text;
}

TEST_F(LogGateTest, LogWritesOnlyWhenLogFlagIsExactlyY) {
    gLogFileName = "20240305.LOG";
    const struct {
        const char* flag;  // nullptr: no field
        bool written;
    } cases[] = {{nullptr, false}, {"", false}, {"y", false}, {"N", false}, {"Y ", false}, {"Y", true}};
    for (const auto& c : cases) {
        gCoreConfigRow.Clear();
        if (c.flag != nullptr) gCoreConfigRow.SetField(ebank::Field("LogFlag", c.flag));
        std::filesystem::remove_all(gLogFolder);
        Log("title", "body");
        EXPECT_EQ(std::filesystem::exists(LogPath("20240305.LOG")), c.written) << (c.flag ? c.flag : "absent");
    }
    EXPECT_NE(ReadFile(LogPath("20240305.LOG")).find(") * title[body]\r\n"), std::string::npos);
}

TEST_F(LogGateTest, LogWithoutADayFileUsesToday) {
    gCoreConfigRow.SetField(ebank::Field("LogFlag", "Y"));
    Log("t", "b");
    EXPECT_NE(ReadDayFiles(".LOG").find(") * t[b]\r\n"), std::string::npos);
}

TEST(LockedTextTest, SetAndCompare) {
    LockedText text;
    EXPECT_EQ(text.Get(), "");
    text = "20240305.LOG";
    EXPECT_TRUE(text == "20240305.LOG");
    EXPECT_FALSE(text == "20240306.LOG");
}

}  // namespace
