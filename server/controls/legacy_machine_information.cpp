#include "server/controls/legacy_machine_information.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/utf8.h"

namespace controls {

namespace {

// The earlier machine id: at most these bytes of the D-Bus machine-id file.
constexpr std::size_t kMachineIdBytes = 32;
// A host name is at most 64 bytes and its line end.
constexpr std::size_t kHostNameBytes = 65;

enum class Read { kMissing, kFailed, kRead };

// At most `limit` bytes of the file; O_NONBLOCK so that a FIFO in its place
// cannot hold the caller.
Read ReadPrefix(const std::string& path, std::size_t limit, std::string& bytes) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? Read::kMissing : Read::kFailed;
    std::string buffer(limit, '\0');
    std::size_t used = 0;
    ssize_t got = 0;
    while (used < limit && (got = ::read(fd, buffer.data() + used, limit - used)) > 0) used += static_cast<std::size_t>(got);
    ::close(fd);
    if (got < 0) return Read::kFailed;
    buffer.resize(used);
    bytes = std::move(buffer);
    return Read::kRead;
}

// The bytes were taken as Latin-1 text; the information carries them as UTF-8.
std::string Latin1ToUtf8(const std::string& bytes) {
    std::string text;
    for (const unsigned char c : bytes) platform::AppendUtf8(text, c);
    return text;
}

// The D-Bus machine-id file, raw; its /usr/local twin only when it is missing.
std::string LegacyMachineId(const std::string& root) {
    std::string id;
    Read read = ReadPrefix(root + "/var/lib/dbus/machine-id", kMachineIdBytes, id);
    if (read == Read::kMissing) read = ReadPrefix(root + "/usr/local/var/lib/dbus/machine-id", kMachineIdBytes, id);
    return read == Read::kRead ? Latin1ToUtf8(id) : std::string();
}

// The kernel's node name, as uname reports it.
std::string LegacyHostName(const std::string& root) {
    std::string name;
    if (ReadPrefix(root + "/proc/sys/kernel/hostname", kHostNameBytes, name) != Read::kRead) return std::string();
    return name.substr(0, name.find('\n'));
}

}  // namespace

LegacyMachineSource SystemLegacyMachineSource() {
    LegacyMachineSource source;
    source.adapters = platform::ReadNetworkAdapters;
    return source;
}

std::string ReadLegacyMachineInformation(const LegacyMachineSource& source) {
    std::string hardwareAddress;
    std::string ipAddress;
    std::vector<platform::NetworkAdapter> adapters;
    if (source.adapters && source.adapters(adapters) && !adapters.empty()) {
        hardwareAddress = platform::FormatHardwareAddress(adapters.front().hardwareAddress);
        ipAddress = adapters.front().ipAddress;
    }
    return hardwareAddress + "|" + ipAddress + "|" + LegacyMachineId(source.root) + "|" + LegacyHostName(source.root);
}

}  // namespace controls
