#pragma once
// Writing a whole file so that a crash or a failed write never leaves the old
// content destroyed or a half-written file under the target's name.
//
// A regular file with one link (or a new one) is written to a temporary file
// beside it, made with its final permissions from the start, synced, and
// renamed over the target; the folder is synced around the rename. Anything
// else (a device, a FIFO, a file with further hard links) is written in place,
// never replaced. A symbolic link is followed to the file it names.
// Temporaries of earlier writers that died are removed on the next write of
// the same target.

#include <string>
#include <string_view>

namespace platform {

// The permission bits a new file gets; an existing file keeps its own bits,
// narrowed to these.
inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kSharedFileMode = 0644;

// True when every byte reached the file and every step succeeded.
bool WriteWholeFile(const std::string& path, std::string_view data, unsigned permissions = kPrivateFileMode);

// The name prefix of the temporaries WriteWholeFile makes for a target:
// "<name>.partial-" in the target's folder.
std::string PartialFilePrefix(const std::string& path);

}  // namespace platform
