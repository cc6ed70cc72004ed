#pragma once
// What the about box tells of the host: the operating system's name and the
// size of the physical memory.

#include <cstdint>
#include <string>

namespace platform {

// The value of PRETTY_NAME in the text of an os-release file, quotes and
// shell escapes removed; "" when the file names none.
std::string OsReleasePrettyName(const std::string& osReleaseText);

// "<PRETTY_NAME> (<kernel release>)" from /etc/os-release (else
// /usr/lib/os-release) and uname. False, with the name left empty, when
// either part cannot be read.
bool OperatingSystemName(std::string& name);

// The total physical memory in bytes (sysinfo); 0 when it cannot be read.
std::uint64_t PhysicalMemoryBytes();

}  // namespace platform
