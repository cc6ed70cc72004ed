// Whole-file writes: the old file survives a failed or interrupted write,
// permissions hold from the first byte, special targets keep their identity
// and a dead writer's temporaries go away.

#include "platform/whole_file_write.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

unsigned ModeOf(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0xFFFF;
}

class WholeFileWrite : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "whole_file_write.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // An existing file with the content and the mode.
    fs::path Existing(const std::string& name, const std::string& content, unsigned mode) const {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << content;
        ::chmod(path.c_str(), mode);
        return path;
    }

    fs::path folder_;
};

// A child writes far more than its file size limit allows: with SIGXFSZ
// ignored the write fails, with its default the child dies mid-write.
TEST_F(WholeFileWrite, TheOldFileSurvivesAWriteThatHitsTheSizeLimit) {
    struct Case {
        const char* what;
        bool ignoreSignal;
    };
    const std::string old = "the old content";
    const std::string big(256 * 1024, 'n');
    for (const Case& c : {Case{"write refused", true}, Case{"writer killed", false}}) {
        const fs::path target = Existing("settings.dat", old, 0640);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0) << c.what;
        if (child == 0) {
            const rlimit size{4096, 4096};
            const rlimit core{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &size);
            ::setrlimit(RLIMIT_CORE, &core);
            ::signal(SIGXFSZ, c.ignoreSignal ? SIG_IGN : SIG_DFL);
            ::_exit(platform::WriteWholeFile(target.string(), big, 0644) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child) << c.what;
        const std::string after = ReadAll(target);
        EXPECT_TRUE(after == old) << c.what << ": " << after.size() << " bytes now";
        EXPECT_EQ(ModeOf(target), 0640u) << c.what;

        const std::vector<std::string> entries = Entries();
        if (c.ignoreSignal) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.what << " status " << status;
            EXPECT_EQ(entries, std::vector<std::string>{"settings.dat"}) << c.what;
        } else {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << c.what << " status " << status;
            // The dead writer's temporary had the target's mode from the start.
            ASSERT_EQ(entries.size(), 2u) << c.what;
            const fs::path leftover = folder_ / entries[1];
            EXPECT_EQ(leftover.string().rfind(platform::PartialFilePrefix(target.string()), 0), 0u) << leftover;
            EXPECT_EQ(ModeOf(leftover), 0640u) << c.what;
            EXPECT_LE(fs::file_size(leftover), 4096u) << c.what;
            // The next write of the target removes it.
            ASSERT_TRUE(platform::WriteWholeFile(target.string(), "new", 0644));
            EXPECT_EQ(ReadAll(target), "new");
            EXPECT_EQ(Entries(), std::vector<std::string>{"settings.dat"});
        }
        fs::remove(target);
    }
}

TEST_F(WholeFileWrite, PermissionsOfNewAndExistingFiles) {
    struct Case {
        const char* what;
        int existingMode;  // -1: no file yet
        unsigned permissions;
        unsigned expected;
    };
    const std::vector<Case> cases = {
        {"new private file", -1, platform::kPrivateFileMode, 0600},
        {"new shared file", -1, platform::kSharedFileMode, 0644},
        {"a world-readable key is narrowed", 0644, platform::kPrivateFileMode, 0600},
        {"an existing file keeps its narrower mode", 0640, platform::kSharedFileMode, 0640},
        {"an existing private file stays private", 0600, platform::kSharedFileMode, 0600},
    };
    // A strict umask must not narrow a shared file further, nor a lax one widen a private one.
    for (const mode_t mask : {mode_t{077}, mode_t{0}}) {
        const mode_t previous = ::umask(mask);
        for (const Case& c : cases) {
            const fs::path target = folder_ / "file.dat";
            if (c.existingMode >= 0) Existing("file.dat", "old", static_cast<unsigned>(c.existingMode));
            EXPECT_TRUE(platform::WriteWholeFile(target.string(), "new", c.permissions)) << c.what;
            EXPECT_EQ(ModeOf(target), c.expected) << c.what << " umask " << mask;
            EXPECT_EQ(ReadAll(target), "new") << c.what;
            fs::remove(target);
        }
        ::umask(previous);
    }
}

TEST_F(WholeFileWrite, SpecialTargetsAreWrittenInPlace) {
    // A hard-linked file: both names see the new content, still one file.
    const fs::path linked = Existing("linked.dat", "old", 0644);
    fs::create_hard_link(linked, folder_ / "other-name.dat");
    struct stat before {};
    ::stat(linked.c_str(), &before);
    ASSERT_TRUE(platform::WriteWholeFile(linked.string(), "new and longer", 0600));
    struct stat after {};
    ::stat(linked.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(ReadAll(folder_ / "other-name.dat"), "new and longer");
    EXPECT_EQ(ModeOf(linked), 0644u);

    // A symbolic link stays a link; the file it names gets the content.
    const fs::path real = Existing("real.dat", "old", 0600);
    fs::create_symlink(real, folder_ / "link.dat");
    ASSERT_TRUE(platform::WriteWholeFile((folder_ / "link.dat").string(), "through the link"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.dat"));
    EXPECT_EQ(ReadAll(real), "through the link");

    // A FIFO with a reader gets the bytes; without one the write fails at
    // once. It stays a FIFO either way.
    const fs::path fifo = folder_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(platform::WriteWholeFile(fifo.string(), "nobody reads"));
    auto reader = std::async(std::launch::async, [&] { return ReadAll(fifo); });
    bool written = false;
    // The reader opens the FIFO at some point: until then the write finds nobody.
    for (int attempt = 0; attempt < 2000 && !written; ++attempt) {
        written = platform::WriteWholeFile(fifo.string(), "through the pipe");
        if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!written) {
        // Let the reader finish before failing.
        std::ofstream(fifo) << "";
    }
    ASSERT_TRUE(written);
    EXPECT_EQ(reader.get(), "through the pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(WholeFileWrite, AFullDeviceIsNeverReplaced) {
    // A copy of /dev/full of the test's own: a faulty writer replaces this
    // node, never the machine's.
    const fs::path device = folder_ / "full";
    if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) GTEST_SKIP() << "cannot make a device node here";
    EXPECT_FALSE(platform::WriteWholeFile(device.string(), "data"));
    EXPECT_TRUE(fs::is_character_file(device));
    EXPECT_EQ(Entries(), std::vector<std::string>{"full"});

    // A folder is no file to write either.
    fs::create_directories(folder_ / "busy" / "inside");
    EXPECT_FALSE(platform::WriteWholeFile((folder_ / "busy").string(), "data"));
    EXPECT_TRUE(fs::is_directory(folder_ / "busy" / "inside"));
    EXPECT_FALSE(platform::WriteWholeFile((folder_ / "missing" / "f").string(), "data"));
}

TEST_F(WholeFileWrite, OnlyADeadWritersTemporariesAreRemoved) {
    const fs::path target = Existing("keys.dat", "old", 0600);
    const std::string prefix = fs::path(platform::PartialFilePrefix(target.string())).filename().string();
    Existing(prefix + "4242-0", "left by a crash", 0600);
    Existing(prefix + "4242-1", "left by a crash", 0600);
    Existing("keys.dat.tmp140230-3", "left by an earlier version", 0600);
    Existing("keys.dat.tmp-notes", "someone's own file", 0600);
    Existing("other.dat.partial-4242-0", "another target's", 0600);
    // A writer still at work holds its temporary locked.
    const fs::path busy = Existing(prefix + "99-7", "still being written", 0600);
    const int busyFd = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(busyFd, 0);
    ASSERT_EQ(::flock(busyFd, LOCK_EX), 0);

    ASSERT_TRUE(platform::WriteWholeFile(target.string(), "new"));
    ::close(busyFd);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"keys.dat", prefix + "99-7", "keys.dat.tmp-notes",
                                                   "other.dat.partial-4242-0"}));
    EXPECT_EQ(ReadAll(target), "new");
}

}  // namespace
