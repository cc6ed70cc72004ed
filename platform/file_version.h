#pragma once
// Reads the version note of a file of the project (version_note.h) from the
// file itself: nothing of the file is loaded or run.

#include <string>

namespace platform {

// The version text of the file's note; "" for a file without one, for a
// file that is no ELF file of this machine's kind, and for a malformed one.
// Reads at most a few kilobytes whatever the file claims.
std::string FileVersionNote(const std::string& path);

}  // namespace platform
