/*
 * Collects four identification texts of the machine from files under a configurable root, with one
 * kernel query for an adapter's permanent address. ReadMachineIdentity fills the parts
 * independently of each other, and a part that cannot be found becomes an empty text, not an
 * error. The four property functions each run a complete read and return one part of it; nothing
 * is cached between calls. Source order, trimming and formatting are part of the result: a change
 * to them alters the texts on unchanged hardware.
 */
#include "server/controls/machine_identity.h"

#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/network_adapters.h"

namespace controls {

namespace {

namespace fs = std::filesystem;

// Identification files are a line or two; anything longer is not one.
constexpr std::size_t kMaxFileBytes = 4096;
// Adapters looked at, so that a strange sysfs cannot make the read long.
constexpr std::size_t kMaxAdapters = 1024;
// The length of an Ethernet address; parsing and the usability test accept no other.
constexpr std::size_t kHardwareAddressBytes = 6;
// The kernel's longest hardware address (MAX_ADDR_LEN).
constexpr std::size_t kMaxAddressBytes = 32;

std::string Trimmed(std::string text) {
    // Covers the space and the control characters below it. Taking the character as unsigned keeps
    // bytes from 0x80 up, such as those of UTF-8 text, from counting as blank.
    const auto blank = [](unsigned char c) { return c <= 0x20; };
    while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(static_cast<unsigned char>(text[start]))) ++start;
    return text.substr(start);
}

// The first line of a small file, trimmed; "" when it cannot be read.
std::string FirstLine(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::string();
    std::string content(kMaxFileBytes, '\0');
    // A file shorter than the buffer puts the stream into a failed state, which is expected here;
    // gcount tells how many bytes arrived.
    file.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(file.gcount()));
    // The device tree ends its texts with a NUL.
    content = content.substr(0, content.find_first_of(std::string("\r\n\0", 3)));
    return Trimmed(content);
}

std::string HardwareModel(const fs::path& root) {
    const fs::path dmi = root / "sys/class/dmi/id";
    const std::string vendor = FirstLine(dmi / "sys_vendor");
    const std::string product = FirstLine(dmi / "product_name");
    // One of the two is enough. The outer trim removes the joining space when the other is empty,
    // so "" and "X1" give "X1".
    if (!vendor.empty() || !product.empty()) return Trimmed(vendor + " " + product);
    return FirstLine(root / "proc/device-tree/model");
}

std::string MachineId(const fs::path& root) {
    const std::string id = FirstLine(root / "etc/machine-id");
    // The second file also steps in when the first exists but its first line is blank.
    return id.empty() ? FirstLine(root / "var/lib/dbus/machine-id") : id;
}

// "aa:bb:cc:dd:ee:ff" as bytes; empty for anything else.
std::vector<std::uint8_t> ParseColonAddress(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    // Six pairs and five colons make 6 * 3 - 1 = 17 characters; this check also keeps the indexes
    // below inside the text.
    if (text.size() != kHardwareAddressBytes * 3 - 1) return bytes;
    for (std::size_t i = 0; i < kHardwareAddressBytes; ++i) {
        // Pair i starts at i * 3 and its colon stands just before it: for i = 1 the colon is at 2
        // and the digits are at 3 and 4.
        if (i > 0 && text[i * 3 - 1] != ':') return {};
        unsigned value = 0;
        for (std::size_t j = 0; j < 2; ++j) {
            const char c = text[i * 3 + j];
            const int digit = (c >= '0' && c <= '9') ? c - '0'
                              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                       : -1;
            if (digit < 0) return {};
            // "2f" gives 2 first, then 2 * 16 + 15 = 47.
            value = value * 16 + static_cast<unsigned>(digit);
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

// An address of zeros only identifies nothing, so it counts as absent and the caller goes on to
// its next source.
bool IsUsableAddress(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() == kHardwareAddressBytes &&
           std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
}

// Chooses one adapter by name, then takes its permanent address or, failing that, the one sysfs
// shows. Once the adapter is chosen no other is tried, even if it yields no address.
std::string HardwareAddress(const fs::path& root, const MachineIdentitySource& source) {
    // A physical adapter has a device behind it; bridges, tunnels, veth
    // pairs and loopback do not.
    std::vector<std::string> names;
    std::error_code error;
    // The error_code forms keep an absent or unreadable directory from throwing; the loop ends and
    // the names found so far are used.
    for (fs::directory_iterator it(root / "sys/class/net", error), end; !error && it != end; it.increment(error)) {
        if (names.size() >= kMaxAdapters) break;
        std::error_code ignored;
        if (fs::exists(it->path() / "device", ignored)) names.push_back(it->path().filename().string());
    }
    if (names.empty()) return std::string();
    // Directory order is not fixed between runs, so the smallest name is taken. The comparison
    // goes character by character: "eth10" comes before "eth2".
    const std::string first = *std::min_element(names.begin(), names.end());
    std::vector<std::uint8_t> bytes;
    // Calling an empty std::function throws, so it is tested first; bytes then stays empty and the
    // sysfs address is used.
    if (source.permanentAddress) bytes = source.permanentAddress(first);
    if (!IsUsableAddress(bytes)) bytes = ParseColonAddress(FirstLine(root / "sys/class/net" / first / "address"));
    return IsUsableAddress(bytes) ? platform::FormatHardwareAddress(bytes) : std::string();
}

// The address the adapter was made with, which no configuration changes.
std::vector<std::uint8_t> KernelPermanentAddress(const std::string& adapter) {
    // ifr_name has IFNAMSIZ bytes including its terminator, so a name must be shorter. This also
    // bounds the memcpy below.
    if (adapter.size() >= IFNAMSIZ) return {};
    // The socket is just a handle for the ioctl; nothing is sent through it.
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return {};
    // The request is the header followed by room for the address.
    alignas(ethtool_perm_addr) std::array<unsigned char, sizeof(ethtool_perm_addr) + kMaxAddressBytes> buffer{};
    auto* request = reinterpret_cast<ethtool_perm_addr*>(buffer.data());
    request->cmd = ETHTOOL_GPERMADDR;
    // Goes in as the room behind the header and comes back as the length of the address, 6 for
    // Ethernet.
    request->size = kMaxAddressBytes;
    ifreq interface{};
    // The terminator is not copied; the zero-initialised structure supplies it.
    std::memcpy(interface.ifr_name, adapter.c_str(), adapter.size());
    interface.ifr_data = reinterpret_cast<char*>(buffer.data());
    const bool ok = ::ioctl(socket, SIOCETHTOOL, &interface) == 0;
    ::close(socket);
    // The returned size sets how far the buffer is read below, so it must not exceed the room that
    // was offered.
    if (!ok || request->size > kMaxAddressBytes) return {};
    const unsigned char* address = buffer.data() + offsetof(ethtool_perm_addr, data);
    return std::vector<std::uint8_t>(address, address + request->size);
}

MachineIdentity SystemIdentity() { return ReadMachineIdentity(SystemMachineIdentity()); }

}  // namespace

MachineIdentity ReadMachineIdentity(const MachineIdentitySource& source) {
    const fs::path root(source.root);
    MachineIdentity identity;
    identity.hardwareModel = HardwareModel(root);
    identity.hardwareAddress = HardwareAddress(root, source);
    identity.machineId = MachineId(root);
    identity.hostName = FirstLine(root / "proc/sys/kernel/hostname");
    return identity;
}

MachineIdentitySource SystemMachineIdentity() {
    MachineIdentitySource source;
    source.permanentAddress = KernelPermanentAddress;
    return source;
}

QString MachineHardwareModel() { return QString::fromStdString(SystemIdentity().hardwareModel); }

QString MachineHardwareAddress() { return QString::fromStdString(SystemIdentity().hardwareAddress); }

QString MachineUniqueId() { return QString::fromStdString(SystemIdentity().machineId); }

QString MachineHostName() { return QString::fromStdString(SystemIdentity().hostName); }

}  // namespace controls
