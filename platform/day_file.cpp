#include "platform/day_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

constexpr mode_t kPrivateFolderMode = 0700;
constexpr int kAppendFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// mkdir whose mode the umask cannot widen or narrow; EEXIST is success.
int MakeOneFolder(const std::string& path) {
    if (::mkdir(path.c_str(), kPrivateFolderMode) != 0) return errno == EEXIST ? 0 : errno;
    // The umask may have taken bits away (0700 & ~umask); put them back.
    if (::chmod(path.c_str(), kPrivateFolderMode) != 0) return errno;
    return 0;
}

}  // namespace

PrivateFolder OpenPrivateFolder(const std::string& path) {
    PrivateFolder folder;
    // Each prefix in turn, so every missing parent is made private too.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (path[slash - 1] == '/') continue;
        if (const int error = MakeOneFolder(path.substr(0, slash))) {
            folder.error = error;
            return folder;
        }
    }
    if (!path.empty() && path.back() != '/') {
        if (const int error = MakeOneFolder(path)) {
            folder.error = error;
            return folder;
        }
    }
    folder.fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd < 0) {
        folder.error = errno;
        return folder;
    }
    struct stat info {};
    if (::fstat(folder.fd, &info) != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 || info.st_uid != ::geteuid()) {
        folder.openToOthers = true;
    }
    return folder;
}

bool IsFolderAt(int folderFd, const std::string& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(folderFd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

int OpenDayFile(int folderFd, const char* name, unsigned mode, bool regularOnly) {
    int fd = ::openat(folderFd, name, kAppendFlags);
    if (fd < 0 && errno == ENOENT) fd = ::openat(folderFd, name, kAppendFlags | O_CREAT, static_cast<mode_t>(mode));
    if (fd < 0) return -errno;
    if (!regularOnly) return fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -EINVAL;
    }
    return fd;
}

int AppendAll(int fd, std::string_view data) {
    ssize_t written;
    do {
        written = ::write(fd, data.data(), data.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) return errno;
    if (static_cast<std::size_t>(written) == data.size()) return 0;
    // A short write: the kernel put the part just before the file offset.
    // Remove it when nothing was appended after it.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat info {};
    if (end >= written && ::fstat(fd, &info) == 0 && info.st_size == end) {
        (void)::ftruncate(fd, end - written);
    }
    return ENOSPC;
}

}  // namespace platform
