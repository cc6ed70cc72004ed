#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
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
        // One event, one line: no text inside can start a line of its own.
        {"line breaks are escaped", "t\n", "a\nb\r\nc", "<2024-03-05 - 07:08:09:045>(1234) * t\\n[a\\nb\\r\\nc]\r\n"},
        {"other controls are escaped", "\x01", std::string("\t\x1B[2J\x7F\0z", 8),
         "<2024-03-05 - 07:08:09:045>(1234) * \\x01[\\t\\x1B[2J\\x7F\\x00z]\r\n"},
        {"a forged stamp stays inside its line", "", "x\r\n<2024-03-05 - 07:08:09:045>(1) * 返回的报文:[y]",
         "<2024-03-05 - 07:08:09:045>(1234) * [x\\r\\n<2024-03-05 - 07:08:09:045>(1) * 返回的报文:[y]]\r\n"},
        {"UTF-8 passes as it is", "错误码:", "ED11308", "<2024-03-05 - 07:08:09:045>(1234) * 错误码:[ED11308]\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatLogLine(t, 1234, c.title, c.body), c.line) << c.what;
    EXPECT_EQ(FormatLogLine(LogTime{1999, 12, 31, 23, 59, 59, 999}, 7, "x", "y"),
              "<1999-12-31 - 23:59:59:999>(7) * x[y]\r\n");
    // Fields wider or narrower than their places are written as printf writes them.
    EXPECT_EQ(FormatLogLine(LogTime{12345, 0, 1, 0, 100, -5, 0}, 4294967295u, "", ""),
              "<12345-00-01 - 00:100:-5:000>(4294967295) * []\r\n");
}

// A thread keeps the local time of the second it last stamped: every moment
// still reads as the C library converts it, across a change to and from
// summer time, a midnight, a year's end and a clock set back.
TEST(LogLine, LocalTimeOfEveryMomentIsTheLibrarysOwn) {
    const char* const before = std::getenv("TZ");
    const std::string kept = before != nullptr ? before : "";
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    using std::chrono::milliseconds;
    constexpr long long kSummerStarts = 1711846800;  // 2024-03-31 01:00:00 UTC
    constexpr long long kSummerEnds = 1729990800;    // 2024-10-27 01:00:00 UTC
    constexpr long long kYearEnds = 1735686000;      // 2024-12-31 23:00:00 UTC
    const long long moments[] = {  // milliseconds since the epoch, in the order visited
        kSummerStarts * 1000 - 1, kSummerStarts * 1000, kSummerStarts * 1000 + 1, kSummerStarts * 1000 + 999,
        kSummerStarts * 1000 + 1000, kSummerEnds * 1000 - 1, kSummerEnds * 1000, kSummerEnds * 1000,
        kSummerEnds * 1000 + 3600 * 1000, kYearEnds * 1000 - 1, kYearEnds * 1000,
        kSummerStarts * 1000 - 1,  // set back: the second before is read again
        kYearEnds * 1000 + 500,
    };
    for (const long long moment : moments) {
        const std::chrono::system_clock::time_point at{milliseconds(moment)};
        const std::time_t second = static_cast<std::time_t>(moment / 1000);
        std::tm local{};
        ASSERT_NE(::localtime_r(&second, &local), nullptr);
        const LogTime time = LocalLogTimeAt(at);
        const std::string what = std::to_string(moment);
        EXPECT_EQ(time.year, local.tm_year + 1900) << what;
        EXPECT_EQ(time.month, local.tm_mon + 1) << what;
        EXPECT_EQ(time.day, local.tm_mday) << what;
        EXPECT_EQ(time.hour, local.tm_hour) << what;
        EXPECT_EQ(time.minute, local.tm_min) << what;
        EXPECT_EQ(time.second, local.tm_sec) << what;
        EXPECT_EQ(time.millisecond, static_cast<int>(moment % 1000)) << what;
    }
    // The rule is in force: summer time starts at 03:00 local.
    const LogTime summer = LocalLogTimeAt(std::chrono::system_clock::time_point{milliseconds(kSummerStarts * 1000)});
    EXPECT_EQ(summer.hour, 3);
    if (before != nullptr) {
        ::setenv("TZ", kept.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

TEST(LogLine, DayFileNames) {
    // The first two times are 2 milliseconds apart across midnight and must name different files.
    // Year 987 is padded to "0987", which keeps the date part at eight digits; ReadDayFiles in the
    // fixture counts on that width.
    const struct {
        LogTime time;
        const char* main;
        const char* a2;
    } cases[] = {
        {{2024, 3, 5, 23, 59, 59, 999}, "20240305.LOG", "20240305_A2.LOG"},
        {{2024, 3, 6, 0, 0, 0, 1}, "20240306.LOG", "20240306_A2.LOG"},
        {{2025, 12, 31, 12, 0, 0, 0}, "20251231.LOG", "20251231_A2.LOG"},
        {{987, 1, 2, 0, 0, 0, 0}, "09870102.LOG", "09870102_A2.LOG"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MainLogFileName(c.time), c.main);
        EXPECT_EQ(A2LogFileName(c.time), c.a2);
    }
}

using WriteLogTest = LogFolderTest;

TEST_F(WriteLogTest, AppendsMaskedLinesToAPrivateFile) {
    WriteLog("day.LOG", "QnLogin", "<list name=\"MaskField\"><row><passWord>pw</passWord></row></list>");
    WriteLog("day.LOG", "", "second");
    const std::string text = ReadFile(LogPath("day.LOG"));
    // WriteLog runs on this thread, so the id in both lines is known and can go into the pattern.
    const std::string tid = std::to_string(platform::CurrentThreadId());
    const std::regex expected(
        "<\\d{4}-\\d{2}-\\d{2} - \\d{2}:\\d{2}:\\d{2}:\\d{3}>\\(" + tid +
        "\\) \\* QnLogin\\[<list name=\"MaskField\"><row><passWord>\\*\\*</passWord></row></list>\\]\r\n"
        "<\\d{4}-\\d{2}-\\d{2} - \\d{2}:\\d{2}:\\d{2}:\\d{3}>\\(" + tid + "\\) \\* \\[second\\]\r\n");
    // A full match leaves no room for a third line or for a first line overwritten by the second
    // call.
    EXPECT_TRUE(std::regex_match(text, expected)) << text;

    struct stat info {};
    ASSERT_EQ(::stat(LogPath("day.LOG").c_str(), &info), 0);
    // The mask removes the file type bits; what stays must be read and write for the owner and
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(WriteLogTest, NullTextsWriteNothing) {
    WriteLog(nullptr, "t", "b");
    WriteLog("day.LOG", nullptr, "b");
    WriteLog("day.LOG", "t", nullptr);
    // The check is on the folder, not the file: a null in any of the three places returns before
    // anything is created.
    EXPECT_FALSE(std::filesystem::exists(gLogFolder));
}

TEST_F(WriteLogTest, UnreadableListIsWrittenWithAPlaceholder) {
    EXPECT_NO_THROW(WriteLog("day.LOG", "t", "<list name=\"MaskField\"><row><passWord>secret"));
    const std::string text = ReadFile(LogPath("day.LOG"));
    EXPECT_NE(text.find(std::string("t[") + kHiddenMaskFieldList + "]\r\n"), std::string::npos) << text;
    // The title check alone would pass if the value followed in some other place, so the secret
    // itself is searched for too.
    EXPECT_EQ(text.find("secret"), std::string::npos);
}

TEST_F(WriteLogTest, FileThatCannotBeOpenedIsSkipped) {
    // Opening a folder for writing fails for every user, even root, which a file without write
    // permission would not ensure.
    std::filesystem::create_directories(LogPath("day.LOG"));  // a folder where the file should be
    EXPECT_NO_THROW(WriteLog("day.LOG", "t", "b"));
    EXPECT_TRUE(std::filesystem::is_directory(LogPath("day.LOG")));
}

TEST_F(WriteLogTest, LinesOfManyThreadsStayWhole) {
    // Lines far longer than a page or a pipe buffer, each thread with a
    // letter of its own, so a line broken by another thread's shows.
    constexpr int kThreads = 16;
    constexpr int kLines = 40;
    // Below the 65536 bytes at which a body is cut; a larger value would add the cut mark and
    // break the exact size check further down.
    constexpr std::size_t kBodyBytes = 60000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The loop variable is captured by value, since it changes while the threads already run.
        threads.emplace_back([t] {
            const std::string body(kBodyBytes, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) WriteLog("day.LOG", "t", body.c_str());
        });
    }
    for (std::thread& thread : threads) thread.join();
    // getline takes away the "\n" and leaves the "\r", so a whole line ends in "]\r", two bytes
    // after the body.
    std::istringstream lines(ReadFile(LogPath("day.LOG")));
    const std::regex head("<[^>]+>\\(\\d+\\) \\* t\\[");
    std::map<char, int> linesPerLetter;
    int count = 0;
    for (std::string text; std::getline(lines, text); ++count) {
        const std::size_t open = text.find('[');
        ASSERT_NE(open, std::string::npos) << text.substr(0, 200);
        // Matching just the head keeps the 60000 bytes of body out of the regular expression; the
        // body is checked by plain searches instead.
        ASSERT_TRUE(std::regex_match(text.substr(0, open + 1), head)) << text.substr(0, 200);
        const std::string body = text.substr(open + 1);
        ASSERT_EQ(body.size(), kBodyBytes + 2) << text.substr(0, 200);  // and "]\r"
        const char letter = body[0];
        // The first byte that differs from the line's letter must be the closing bracket at offset
        // 60000. A piece of another thread's line would show up earlier.
        EXPECT_EQ(body.find_first_not_of(letter), kBodyBytes) << text.substr(0, 200);
        EXPECT_EQ(body.substr(kBodyBytes), "]\r");
        ++linesPerLetter[letter];
    }
    // 16 threads with 40 lines each make 640. The total and the 40 per letter together show that
    // no line was lost or written twice.
    EXPECT_EQ(count, kThreads * kLines);
    EXPECT_EQ(linesPerLetter.size(), static_cast<std::size_t>(kThreads));
    for (const auto& [letter, lineCount] : linesPerLetter) EXPECT_EQ(lineCount, kLines) << letter;
}

TEST(LogBody, LongBodiesAreCutWithTheirLength) {
    const std::size_t limit = kMaxLoggedBodyBytes;
    // The lengths spelled out in the table, such as 65537, hold for this limit alone, so a changed
    // limit stops the test here.
    ASSERT_EQ(limit, 65536u);
    // The UTF-8 bytes of the ellipsis character. It is followed by the full length of the body
    // before the cut, so a reader can tell how much is gone.
    const std::string cut = "\xE2\x80\xA6";
    const struct {
        const char* what;
        std::string body;
        std::string logged;
    } cases[] = {
        {"empty", "", ""},
        {"short", "<stream/>", "<stream/>"},
        {"exactly the limit", std::string(limit, 'x'), std::string(limit, 'x')},
        {"one byte over", std::string(limit, 'x') + "y", std::string(limit, 'x') + cut + "65537"},
        {"ten MiB", std::string(10 << 20, 'z'), std::string(limit, 'z') + cut + "10485760"},
    };
    for (const auto& c : cases) EXPECT_EQ(BoundLogBody(c.body), c.logged) << c.what;
}

TEST_F(WriteLogTest, OnlyACutLineIsCutAndItIsMaskedFirst) {
    // The masked list drops the attribute "id", so the masked body is 7 bytes
    // shorter than what was sent: the length written is the masked one.
    const std::string list = "<list name=\"MaskField\" id=\"7\"><row><passWord>pw</passWord></row></list>";
    const std::string body = list + std::string(kMaxLoggedBodyBytes, 'x');
    const std::string maskedList = "<list name=\"MaskField\"><row><passWord>**</passWord></row></list>";
    const std::size_t maskedLength = maskedList.size() + kMaxLoggedBodyBytes;
    ASSERT_EQ(maskedLength, body.size() - 7);
    const std::string cut = "t[" + maskedList + std::string(kMaxLoggedBodyBytes - maskedList.size(), 'x') +
                            "\xE2\x80\xA6" + std::to_string(maskedLength) + "]\r\n";
    const std::string whole = "t[" + maskedList + std::string(kMaxLoggedBodyBytes, 'x') + "]\r\n";
    gCoreConfigRow.SetField(ebank::Field("LogFlag", "Y"));
    gLogFileName = "day.LOG";
    const struct {
        const char* what;
        std::function<void()> log;
        const std::string& expected;
    } cases[] = {
        {"LogCut", [&] { LogCut("t", body.c_str()); }, cut},
        {"Log", [&] { Log("t", body.c_str()); }, whole},
        {"WriteLog", [&] { WriteLog("day.LOG", "t", body.c_str()); }, whole},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(gLogFolder);
        c.log();
        const std::string text = ReadFile(LogPath("day.LOG"));
        ASSERT_GT(text.size(), c.expected.size()) << c.what;
        EXPECT_EQ(text.substr(text.size() - c.expected.size()), c.expected) << c.what;
        EXPECT_EQ(text.find("pw"), std::string::npos) << c.what;
    }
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
    // LogA2 picks the day's file name by itself, so the lines are looked up by suffix.
    const std::string text = ReadDayFiles("_A2.LOG");
    EXPECT_NE(text.find(") * [on]\r\n"), std::string::npos) << text;
    // One search covers both silent calls, since "off again" contains "off".
    EXPECT_EQ(text.find("off"), std::string::npos) << text;
}

TEST_F(LogGateTest, LogWritesOnlyWhenLogFlagIsExactlyY) {
    gLogFileName = "20240305.LOG";
    const struct {
        const char* flag;  // nullptr: no field
        bool written;
    } cases[] = {{nullptr, false}, {"", false}, {"y", false}, {"N", false}, {"Y ", false}, {"Y", true}};
    for (const auto& c : cases) {
        // Without this the null case would still see the flag of an earlier pass.
        gCoreConfigRow.Clear();
        if (c.flag != nullptr) gCoreConfigRow.SetField(ebank::Field("LogFlag", c.flag));
        // A file left by an earlier pass would make a silent case look written.
        std::filesystem::remove_all(gLogFolder);
        Log("title", "body");
        EXPECT_EQ(std::filesystem::exists(LogPath("20240305.LOG")), c.written) << (c.flag ? c.flag : "absent");
    }
    // Works because "Y" is the last case and its file has not been removed.
    EXPECT_NE(ReadFile(LogPath("20240305.LOG")).find(") * title[body]\r\n"), std::string::npos);
}

TEST_F(LogGateTest, LogWithoutADayFileUsesToday) {
    // gLogFileName stays empty here, so Log has to form the name from the date.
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
