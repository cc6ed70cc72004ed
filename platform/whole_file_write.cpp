#include "platform/whole_file_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr char kPartialMark[] = ".partial-";
constexpr int kNameAttempts = 100;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now and tells whether the close succeeded.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A file system that cannot sync a folder says so with EINVAL.
bool SyncFolder(const std::string& folder) {
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.Valid() && (::fsync(fd.Get()) == 0 || errno == EINVAL) && fd.Close();
}

std::string FolderOf(const std::string& path) {
    const std::string folder = fs::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// A link names the file that is written, as opening it for writing would.
bool FollowLink(const std::string& requested, std::string& target) {
    struct stat own {};
    if (::lstat(requested.c_str(), &own) != 0 || !S_ISLNK(own.st_mode)) {
        target = requested;
        return true;
    }
    std::error_code error;
    target = fs::weakly_canonical(requested, error).string();
    return !error;
}

// Devices, FIFOs and files with further names keep their identity: they are
// written through, never replaced. A FIFO nobody reads fails instead of
// waiting for a reader.
bool WriteInPlace(const std::string& path, std::string_view data, bool regular) {
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (regular ? O_TRUNC : 0)));
    if (!fd.Valid()) return false;
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
    if (!WriteAll(fd.Get(), data)) return false;
    // Only a regular file has anything to sync; the others refuse the call.
    if (::fsync(fd.Get()) != 0 && (regular || (errno != EINVAL && errno != EROFS && errno != ENOTSUP))) return false;
    return fd.Close();
}

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "<name>.partial-<anything>", or "<name>.tmp<digits>-<digits>" as earlier
// versions named their temporaries.
bool IsTemporaryOf(std::string_view entry, const std::string& name) {
    if (entry.substr(0, name.size()) != name) return false;
    entry.remove_prefix(name.size());
    const std::string_view partial(kPartialMark);
    if (entry.substr(0, partial.size()) == partial) return entry.size() > partial.size();
    const std::string_view legacy(".tmp");
    if (entry.substr(0, legacy.size()) != legacy) return false;
    entry.remove_prefix(legacy.size());
    const std::size_t dash = entry.find('-');
    return dash != std::string_view::npos && AllDigits(entry.substr(0, dash)) && AllDigits(entry.substr(dash + 1));
}

// A temporary is locked by its writer while it exists; one that can be
// locked was left by a writer that died.
void RemoveLeftovers(const std::string& folder, const std::string& name) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return;
    const int folderFd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        if (!IsTemporaryOf(entry->d_name, name)) continue;
        Descriptor fd(::openat(folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status {};
        if (!fd.Valid() || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(listing);
}

// A new temporary with the final permissions from the start, locked.
int CreateTemporary(const std::string& prefix, unsigned mode, std::string& name) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = prefix + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        Descriptor fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (!fd.Valid()) {
            if (errno == EEXIST) continue;
            return -1;
        }
        struct stat status {};
        // Another writer's clean-up may have taken it between the open and
        // the lock.
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.Get(), &status) != 0 || status.st_nlink == 0)
            continue;
        // The umask may have narrowed the bits further.
        if (::fchmod(fd.Get(), mode) != 0) {
            ::unlink(name.c_str());
            return -1;
        }
        return fd.Release();
    }
    return -1;
}

bool ReplaceRegular(const std::string& target, std::string_view data, const struct stat* old, unsigned permissions) {
    const unsigned mode = (old != nullptr ? old->st_mode & permissions : permissions) & 0777;
    const std::string folder = FolderOf(target);
    const std::string prefix = PartialFilePrefix(target);
    RemoveLeftovers(folder, fs::path(target).filename().string());

    std::string temporary;
    Descriptor fd(CreateTemporary(prefix, mode, temporary));
    if (!fd.Valid()) return false;
    // Keep the old file's owner where this process may; otherwise the
    // writer owns the new one, as any new file.
    if (old != nullptr && (old->st_uid != ::geteuid() || old->st_gid != ::getegid()))
        (void)::fchown(fd.Get(), old->st_uid, old->st_gid);
    bool ok = WriteAll(fd.Get(), data) && ::fsync(fd.Get()) == 0;
    ok = fd.Close() && ok;
    ok = ok && SyncFolder(folder);
    if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return SyncFolder(folder);
}

}  // namespace

std::string PartialFilePrefix(const std::string& path) { return path + kPartialMark; }

bool WriteWholeFile(const std::string& path, std::string_view data, unsigned permissions) {
    std::string target;
    if (!FollowLink(path, target)) return false;
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) {
        if (errno != ENOENT) return false;
        return ReplaceRegular(target, data, nullptr, permissions);
    }
    if (!S_ISREG(old.st_mode) || old.st_nlink != 1) return WriteInPlace(target, data, S_ISREG(old.st_mode));
    return ReplaceRegular(target, data, &old, permissions);
}

}  // namespace platform
