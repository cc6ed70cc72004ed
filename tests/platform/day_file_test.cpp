// Day files: a private folder whatever the umask, nothing but a regular file
// written, no wait on a FIFO, and a line that fits whole or not at all.

#include "platform/day_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/platform/child_process.h"

namespace {

namespace fs = std::filesystem;

// lstat describes a symbolic link itself, not its target. The mask leaves at most 07777, so the
// 0xFFFF of a failed lstat never equals a real mode.
unsigned ModeOf(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0xFFFF;
}

// Binary mode keeps the "\r\n" line ends as stored. A file that cannot be opened reads as an empty
// string.
std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

class DayFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "day_file.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        if (folderFd_ >= 0) ::close(folderFd_);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // The folder root_/log, made by OpenPrivateFolder and kept open.
    void OpenLogFolder() {
        const platform::PrivateFolder folder = platform::OpenPrivateFolder((root_ / "log").string());
        // On failure folderFd_ keeps its -1, and TearDown then has nothing to close.
        ASSERT_GE(folder.fd, 0) << folder.error;
        folderFd_ = folder.fd;
    }

    fs::path root_;
    int folderFd_ = -1;
};

TEST_F(DayFile, FoldersArePrivateWhateverTheUmask) {
    // 0277 and 0777 take bits from the owner too: a plain mkdir with 0700 would leave 0500 under
    // 0277 and 0000 under 0777, where an ordinary user could make nothing further inside.
    for (const mode_t mask : {0000, 0022, 0077, 0277, 0777}) {
        const fs::path base = root_ / ("umask" + std::to_string(mask));
        // The umask belongs to the whole process, so it is put back before the first assertion,
        // which may leave the test early.
        const mode_t before = ::umask(mask);
        // The path goes through Bin and back out by "..", and ends in a slash; Bin must still be
        // made, and log beside it.
        const platform::PrivateFolder folder = platform::OpenPrivateFolder((base / "Bin" / ".." / "log").string() + "/");
        ::umask(before);
        ASSERT_GE(folder.fd, 0) << mask << ": " << folder.error;
        ::close(folder.fd);
        EXPECT_FALSE(folder.openToOthers) << mask;
        for (const fs::path& made : {base, base / "Bin", base / "log"}) EXPECT_EQ(ModeOf(made), 0700u) << made;
    }
}

TEST_F(DayFile, AnExistingFolderKeepsItsModeAndOpenToOthersIsTold) {
    // Write permission for group or others decides: 0755 & 0022 is 0, but 0770 gives 0020 and 0702
    // gives 0002. The sticky bit of 01777 does not excuse it.
    const struct {
        mode_t mode;
        bool openToOthers;
    } cases[] = {{0700, false}, {0750, false}, {0755, false}, {0770, true}, {0777, true}, {01777, true}, {0702, true}};
    for (const auto& c : cases) {
        const fs::path folderPath = root_ / ("mode" + std::to_string(c.mode));
        ASSERT_EQ(::mkdir(folderPath.c_str(), 0700), 0);
        // mkdir's mode is cut by the umask (0770 would become 0750 under 0022); chmod's is not.
        ASSERT_EQ(::chmod(folderPath.c_str(), c.mode), 0);
        const platform::PrivateFolder folder = platform::OpenPrivateFolder(folderPath.string());
        ASSERT_GE(folder.fd, 0);
        ::close(folder.fd);
        EXPECT_EQ(folder.openToOthers, c.openToOthers) << std::oct << c.mode;
        EXPECT_EQ(ModeOf(folderPath), static_cast<unsigned>(c.mode));
    }
}

TEST_F(DayFile, AFolderThatCannotBeMadeIsAnError) {
    // A regular file in the parent's place stops root as well, which missing permissions would
    // not.
    std::ofstream(root_ / "file") << "x";
    const platform::PrivateFolder folder = platform::OpenPrivateFolder((root_ / "file" / "log").string());
    EXPECT_EQ(folder.fd, -1);
    EXPECT_NE(folder.error, 0);
}

TEST_F(DayFile, OpensAnAbsentOrRegularFileForAppending) {
    OpenLogFolder();
    // With no umask, 0600 can only come from the mode passed in.
    const mode_t before = ::umask(0);
    const int fd = platform::OpenDayFile(folderFd_, "day.LOG", 0600);
    ::umask(before);
    ASSERT_GE(fd, 0) << -fd;
    EXPECT_EQ(platform::AppendAll(fd, "one\r\n"), 0);
    ::close(fd);
    EXPECT_EQ(ModeOf(root_ / "log" / "day.LOG"), 0600u);
    const int again = platform::OpenDayFile(folderFd_, "day.LOG", 0600);
    ASSERT_GE(again, 0);
    EXPECT_EQ(platform::AppendAll(again, "two\r\n"), 0);
    EXPECT_NE(::fcntl(again, F_GETFD) & FD_CLOEXEC, 0);
    ::close(again);
    EXPECT_EQ(ReadAll(root_ / "log" / "day.LOG"), "one\r\ntwo\r\n");
}

// What another user may plant at the day file's name; none is written and
// none makes the open wait.
TEST_F(DayFile, NothingButARegularFileIsWritten) {
    OpenLogFolder();
    const fs::path victim = root_ / "victim";
    std::ofstream(victim) << "keep";
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    const fs::path target = root_ / "log" / "day.LOG";
    const struct {
        const char* what;
        std::function<bool()> plant;
        int error;
    } cases[] = {
        {"FIFO without a reader", [&] { return ::mkfifo(target.c_str(), 0666) == 0; }, ENXIO},
        {"symbolic link to a file", [&] { return ::symlink(victim.c_str(), target.c_str()) == 0; }, ELOOP},
        {"symbolic link to nowhere", [&] { return ::symlink((root_ / "none").c_str(), target.c_str()) == 0; }, ELOOP},
        {"folder", [&] { return ::mkdir(target.c_str(), 0777) == 0; }, EISDIR},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.plant()) << c.what;
        EXPECT_EQ(platform::OpenDayFile(folderFd_, "day.LOG", 0600), -c.error) << c.what;
        std::error_code ignored;
        fs::remove_all(target, ignored);
        // symlink_status looks at the link itself; plain exists would follow a dangling one and
        // call the name free.
        EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << c.what;
    }
    EXPECT_EQ(ReadAll(victim), "keep");
    EXPECT_FALSE(fs::exists(root_ / "none"));
}

TEST_F(DayFile, AFifoWithAReaderIsRefused) {
    OpenLogFolder();
    const fs::path target = root_ / "log" / "day.LOG";
    ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0);
    // O_NONBLOCK lets the read end open without waiting for a writer. With a reader there, ENXIO
    // no longer applies, and the refusal is -EINVAL instead.
    const int reader = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(platform::OpenDayFile(folderFd_, "day.LOG", 0600), -EINVAL);
    char byte;
    // A 0 also tells that no write end is still open: an empty FIFO with a writer would give -1
    // and EAGAIN.
    EXPECT_EQ(::read(reader, &byte, 1), 0);  // nothing reached the FIFO
    ::close(reader);
}

TEST_F(DayFile, ADeviceIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    OpenLogFolder();
    const fs::path target = root_ / "log" / "day.LOG";
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    ASSERT_EQ(::mknod(target.c_str(), S_IFCHR | 0666, null.st_rdev), 0);
    EXPECT_EQ(platform::OpenDayFile(folderFd_, "day.LOG", 0600), -EINVAL);
}

// A line on a nearly full file system is written whole or not at all, and a
// smaller one fits afterwards. On a tmpfs of a private mount namespace where
// the test may mount, else under a file size limit.
TEST_F(DayFile, ALineIsWrittenWholeOrNotAtAll) {
    const fs::path mountPoint = root_ / "small";
    ASSERT_TRUE(fs::create_directory(mountPoint));
    // In a child, because the mount namespace, the ignored signal and the size limit would
    // otherwise stay with the test process. Each failing step returns its own number, 10 to 18,
    // which the final check prints.
    const int status = testsupport::InChild([&]() -> int {
        const bool mounted = testsupport::MountSmallTmpfs(mountPoint.string(), "64k");
        ::signal(SIGXFSZ, SIG_IGN);
        // Opened after the mount, else the descriptor would lead to the folder beneath the tmpfs.
        const platform::PrivateFolder folder = platform::OpenPrivateFolder(mountPoint.string());
        if (folder.fd < 0) return 10;
        const int fd = platform::OpenDayFile(folder.fd, "day.LOG", 0600);
        if (fd < 0) return 11;
        constexpr off_t kLimit = 40000;
        if (!mounted) {
            // With SIGXFSZ ignored, a write at the limit fails with EFBIG instead of ending the
            // child. A line is 3002 bytes: 13 make 39026, and the 14th would end at 42028, past
            // 40000.
            const rlimit limit{static_cast<rlim_t>(kLimit), RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 12;
        }
        const std::string line = std::string(3000, 'x') + "\r\n";
        int written = 0;
        int error = 0;
        while (written < 1000 && (error = platform::AppendAll(fd, line)) == 0) ++written;
        // No error means 1000 lines went in without meeting a limit; no line written leaves
        // nothing to compare.
        if (error == 0 || written == 0) return 13;
        struct stat info {};
        if (::fstat(fd, &info) != 0) return 14;
        // Whole lines only: the short write was taken back.
        if (info.st_size != static_cast<off_t>(written * line.size())) return 15;
        if (platform::AppendAll(fd, line) == 0) return 16;
        if (::fstat(fd, &info) != 0 || info.st_size != static_cast<off_t>(written * line.size())) return 17;
        // Under the size limit 974 bytes are left after 13 lines, enough for these 7.
        if (platform::AppendAll(fd, "short\r\n") != 0) return 18;
        ::close(fd);
        ::close(folder.fd);
        return 0;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
