#pragma once
// Day files: lines appended to files in a folder that only the program's user
// may change. The folder is kept open and every file is reached through it, so
// no other user can steer a line elsewhere by swapping a path component, and
// nothing but a regular file is ever written.

#include <string>
#include <string_view>

namespace platform {

struct PrivateFolder {
    int fd = -1;               // the folder, opened for openat; -1 when it could not be made
    int error = 0;             // errno of the failure when fd is -1
    bool openToOthers = false;  // group or others may write it, or another user owns it
};

// Makes the folder and every missing parent mode 0700 whatever the umask (an
// existing folder keeps its mode) and opens it. The caller closes fd.
PrivateFolder OpenPrivateFolder(const std::string& path);

// Whether the open folder is still the one at path (not moved away or replaced).
bool IsFolderAt(int folderFd, const std::string& path);

// Opens name in the folder for appending, never following a symbolic link and
// never blocking (a FIFO without a reader fails at once). Tries without
// O_CREAT first, so a line to an existing file does not take the folder's
// lock; creates the file with the mode only when it is absent. With
// regularOnly anything but a regular file is refused; a caller may leave that
// check out in a folder that no other user can write, where nothing else can
// have been planted. Returns the descriptor, or -errno: -EINVAL for a target
// that is not a regular file, -ELOOP for a symbolic link.
int OpenDayFile(int folderFd, const char* name, unsigned mode, bool regularOnly = true);

// Writes data at the end of fd in one write, or not at all: after a short
// write the file is cut back to where the data began, so no partial line
// stays (unless another writer appended after it meanwhile). Returns 0 or the
// errno of the failure (ENOSPC for a short write that wrote nothing further).
int AppendAll(int fd, std::string_view data);

}  // namespace platform
