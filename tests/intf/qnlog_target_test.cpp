// Where the logger's lines go: a private folder, nothing but regular files
// (another user's FIFO or symbolic link drops the line and never waits), and
// a full disk told once, with no half line left behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "log_test_folder.h"
#include "tests/platform/child_process.h"

namespace {

// The notices of the logger, as the window's hook gets them.
struct NoticeRecord {
    std::mutex mutex;
    std::vector<std::pair<LogNotice, std::string>> notices;
    std::size_t Count(LogNotice notice) {
        std::lock_guard<std::mutex> hold(mutex);
        std::size_t count = 0;
        for (const auto& entry : notices) count += entry.first == notice ? 1 : 0;
        return count;
    }
};

class LogTargetTest : public LogFolderTest {
protected:
    void SetUp() override {
        LogFolderTest::SetUp();
        SetLogNoticeHook([this](LogNotice notice, const std::string& detail) {
            std::lock_guard<std::mutex> hold(record_.mutex);
            record_.notices.emplace_back(notice, detail);
        });
    }
    void TearDown() override {
        SetLogNoticeHook(nullptr);
        LogFolderTest::TearDown();
    }

    static unsigned ModeOf(const std::string& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0xFFFF;
    }

    NoticeRecord record_;
};

// Every line of a day file whole: a stamp, a title, a body and CRLF.
bool AllLinesWhole(const std::string& text, std::size_t& lines) {
    static const std::regex line("<\\d{4}-\\d{2}-\\d{2} - \\d{2}:\\d{2}:\\d{2}:\\d{3}>\\(\\d+\\) \\* [^\\r\\n]*\\]\\r\\n");
    lines = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) return false;
        if (!std::regex_match(text.substr(at, end + 2 - at), line)) return false;
        at = end + 2;
        ++lines;
    }
    return true;
}

TEST_F(LogTargetTest, TheFolderIsPrivateUnderAnyUmask) {
    const mode_t before = ::umask(0);
    SetLogFolder(gLogFolder);
    WriteLog("day.LOG", "t", "b");
    ::umask(before);
    EXPECT_EQ(ModeOf(gLogFolder), 0700u);
    EXPECT_EQ(ModeOf((root_ / "Bin").string()), 0700u);
    EXPECT_EQ(ModeOf(LogPath("day.LOG")), 0600u);
    EXPECT_EQ(record_.Count(LogNotice::kFolderOpenToOthers), 0u);
    // Another user can plant nothing in it.
    if (testsupport::CanSwitchUser()) {
        const std::string planted = LogPath("planted");
        EXPECT_NE(testsupport::AsAnotherUser([&] { return ::mkfifo(planted.c_str(), 0666) == 0 ? 0 : 1; }), 0);
        EXPECT_FALSE(std::filesystem::exists(planted));
    }
}

TEST_F(LogTargetTest, AFolderOthersCanWriteIsToldAndNotedInTheLogOnce) {
    std::filesystem::create_directories(gLogFolder);
    ASSERT_EQ(::chmod(gLogFolder.c_str(), 0777), 0);
    SetLogFolder(gLogFolder);
    EXPECT_EQ(record_.Count(LogNotice::kFolderOpenToOthers), 1u);
    WriteLog("day.LOG", "t", "one");
    WriteLog("day.LOG", "t", "two");
    EXPECT_EQ(record_.Count(LogNotice::kFolderOpenToOthers), 1u);
    const std::string text = ReadFile(LogPath("day.LOG"));
    std::size_t lines = 0;
    EXPECT_TRUE(AllLinesWhole(text, lines)) << text;
    EXPECT_EQ(lines, 3u) << text;
    EXPECT_NE(text.find(") * 警告:日志目录可被其他用户写入:[" + gLogFolder + "]\r\n"), std::string::npos) << text;
    EXPECT_LT(text.find("警告"), text.find("t[one]"));
    EXPECT_EQ(ModeOf(gLogFolder), 0777u);  // the operator's folder is left as it is
}

// A hook that logs while the logger tells it of the folder, before the line
// that made it tell is written: each line keeps its own text.
TEST_F(LogTargetTest, AHookThatLogsLeavesTheLineBeingWrittenWhole) {
    std::filesystem::create_directories(gLogFolder);
    ASSERT_EQ(::chmod(gLogFolder.c_str(), 0777), 0);
    std::size_t told = 0;
    SetLogNoticeHook([&told](LogNotice notice, const std::string&) {
        if (notice != LogNotice::kFolderOpenToOthers) return;
        ++told;
        WriteLog("hook.LOG", "hook", "inner");
    });
    WriteLog("day.LOG", "outer", "<a>outer body</a>");
    EXPECT_EQ(told, 1u);
    const std::string day = ReadFile(LogPath("day.LOG"));
    const std::string hook = ReadFile(LogPath("hook.LOG"));
    std::size_t lines = 0;
    EXPECT_TRUE(AllLinesWhole(day, lines)) << day;
    EXPECT_EQ(lines, 1u) << day;
    EXPECT_NE(day.find(") * outer[<a>outer body</a>]\r\n"), std::string::npos) << day;
    EXPECT_TRUE(AllLinesWhole(hook, lines)) << hook;
    EXPECT_NE(hook.find(") * hook[inner]\r\n"), std::string::npos) << hook;
    EXPECT_EQ(hook.find("outer"), std::string::npos) << hook;
}

// Another user plants something at the day file's name in a folder that
// others may write: the line is dropped and counted, nothing waits, nothing
// else is written, and the logger tells it once and again when it recovers.
TEST_F(LogTargetTest, APlantedTargetDropsTheLineWithoutWaiting) {
    ::signal(SIGPIPE, SIG_IGN);
    const std::string victim = (root_ / "victim").string();
    const std::string day = LogPath("day.LOG");
    const struct {
        const char* what;
        std::function<int()> plant;
    } cases[] = {
        {"FIFO", [&] { return ::mkfifo(day.c_str(), 0666) == 0 ? 0 : 1; }},
        {"symbolic link", [&] { return ::symlink(victim.c_str(), day.c_str()) == 0 ? 0 : 1; }},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(gLogFolder);
        ASSERT_EQ(::chmod(gLogFolder.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
        {
            std::ofstream(victim) << "keep";
        }
        ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
        ASSERT_EQ(testsupport::AsAnotherUser(c.plant), 0) << c.what;
        record_.notices.clear();
        const std::uint64_t dropped = DroppedLogLineCount();

        auto line = std::async(std::launch::async, [] { WriteLog("day.LOG", "t", "caller's line"); });
        const bool ended = line.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        if (!ended) {
            // Free a writer stuck on the FIFO so the test can end.
            const int reader = ::open(day.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            line.wait();
            if (reader >= 0) ::close(reader);
        }
        EXPECT_TRUE(ended) << c.what;
        EXPECT_EQ(DroppedLogLineCount(), dropped + 1) << c.what;
        EXPECT_EQ(ReadFile(victim), "keep") << c.what;
        EXPECT_EQ(ModeOf(victim), 0600u) << c.what;
        WriteLog("day.LOG", "t", "dropped as well");
        EXPECT_EQ(record_.Count(LogNotice::kLinesFailing), 1u) << c.what;
        EXPECT_EQ(record_.Count(LogNotice::kLinesWrittenAgain), 0u) << c.what;

        ASSERT_TRUE(std::filesystem::remove(day)) << c.what;
        WriteLog("day.LOG", "t", "written");
        EXPECT_EQ(record_.Count(LogNotice::kLinesWrittenAgain), 1u) << c.what;
        EXPECT_NE(ReadFile(day).find("t[written]"), std::string::npos) << c.what;
    }
}

TEST_F(LogTargetTest, AFileThatFailsForGoodBesideOneThatWorksIsToldOnce) {
    std::filesystem::create_directories(LogPath("20240305.LOG"));  // a folder where a file should be
    for (int i = 0; i < 3; ++i) {
        WriteLog("20240305.LOG", "t", "dropped");
        WriteLog("20240305_A2.LOG", "t", "written");
    }
    EXPECT_EQ(record_.Count(LogNotice::kLinesFailing), 1u);
    EXPECT_EQ(record_.Count(LogNotice::kLinesWrittenAgain), 0u);
    // The next day's file takes lines: the episode is over.
    WriteLog("20240306.LOG", "t", "written");
    EXPECT_EQ(record_.Count(LogNotice::kLinesWrittenAgain), 1u);
}

// An operator moves the folder away to archive it: lines go on into a new
// folder at the path, at the latest from the first line a second later.
TEST_F(LogTargetTest, AFolderMovedAwayIsMadeAnew) {
    WriteLog("day.LOG", "t", "before");
    const std::string archive = (root_ / "archive").string();
    ASSERT_EQ(::rename(gLogFolder.c_str(), archive.c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    WriteLog("day.LOG", "t", "after");
    EXPECT_NE(ReadFile(LogPath("day.LOG")).find("t[after]"), std::string::npos);
    EXPECT_EQ(ReadFile(archive + "/day.LOG").find("t[after]"), std::string::npos);
    EXPECT_EQ(ModeOf(gLogFolder), 0700u);
}

// On a small file system that fills up: the failing lines are told once on
// standard error and through the hook, and again when lines fit again; the
// file holds whole lines only. A tmpfs in a private mount namespace where the
// test may mount, else a file size limit; all in a child.
TEST_F(LogTargetTest, AFullDiskIsToldOnceAndLeavesNoHalfLine) {
    std::filesystem::create_directories(gLogFolder);
    const std::string errors = (root_ / "stderr").string();
    const int status = testsupport::InChild([&]() -> int {
        const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (errorFile < 0 || ::dup2(errorFile, 2) < 0) return 10;
        const bool mounted = testsupport::MountSmallTmpfs(gLogFolder, "64k");
        ::signal(SIGXFSZ, SIG_IGN);
        const std::string ballast = LogPath("ballast");
        if (mounted) {
            std::ofstream(ballast) << std::string(16384, 'b');
        } else {
            const rlimit limit{48 * 1024, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 11;
        }
        const std::string body(3000, 'x');
        const std::uint64_t dropped = DroppedLogLineCount();
        int lines = 0;
        while (lines < 1000 && DroppedLogLineCount() == dropped) {
            WriteLog("day.LOG", "t", body.c_str());
            ++lines;
        }
        if (DroppedLogLineCount() == dropped) return 12;
        for (int i = 0; i < 20; ++i) WriteLog("day.LOG", "t", body.c_str());
        if (record_.Count(LogNotice::kLinesFailing) != 1 || record_.Count(LogNotice::kLinesWrittenAgain) != 0) return 13;
        std::size_t whole = 0;
        if (!AllLinesWhole(ReadFile(LogPath("day.LOG")), whole) || whole != static_cast<std::size_t>(lines - 1)) return 14;
        if (mounted) {
            std::filesystem::remove(ballast);
        } else {
            const rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 15;
        }
        WriteLog("day.LOG", "t", "again");
        WriteLog("day.LOG", "t", "and again");
        if (record_.Count(LogNotice::kLinesFailing) != 1 || record_.Count(LogNotice::kLinesWrittenAgain) != 1) return 16;
        const std::string text = ReadFile(LogPath("day.LOG"));
        if (!AllLinesWhole(text, whole) || whole != static_cast<std::size_t>(lines + 1)) return 17;
        if (text.find("t[and again]\r\n") == std::string::npos) return 18;
        return 0;
    });
    EXPECT_EQ(status, 0);
    const std::string told = ReadFile(errors);
    const auto count = [&told](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = told.find(text); at != std::string::npos; at = told.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Log lines cannot be written to " + LogPath("day.LOG")), 1u) << told;
    EXPECT_EQ(count("Log lines are written again to " + LogPath("day.LOG")), 1u) << told;
}

}  // namespace
