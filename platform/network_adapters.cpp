#include "platform/network_adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

namespace platform {

namespace {

constexpr const char* kNoAddress = "0.0.0.0";
constexpr unsigned kRouteGatewayFlag = 0x2;  // RTF_GATEWAY

std::string Ipv4Text(const sockaddr* address) {
    if (address == nullptr || address->sa_family != AF_INET) return kNoAddress;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) return kNoAddress;
    return text;
}

// /proc/net/route writes addresses as the hex of the 32-bit value in host
// (little-endian) order.
bool RouteAddressText(const std::string& hex, std::string& text) {
    unsigned long value = 0;
    std::size_t used = 0;
    try {
        value = std::stoul(hex, &used, 16);
    } catch (...) {
        return false;
    }
    // stoul stops quietly at the first character that is no hex digit, so the used count must
    // cover the whole text; the value must also fit 32 bits.
    if (used != hex.size() || value > std::numeric_limits<std::uint32_t>::max()) return false;
    in_addr address{};
    // The value goes in without byte swapping: "0101A8C0" lies in little-endian memory as C0 A8 01
    // 01, which reads 192.168.1.1.
    address.s_addr = static_cast<std::uint32_t>(value);
    char buffer[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address, buffer, sizeof buffer) == nullptr) return false;
    text = buffer;
    return true;
}

// The driver entry is a symbolic link whose last path component is the driver's name. An interface
// without that link, such as a virtual one, gets its own name instead.
std::string DriverName(const std::string& interfaceName) {
    char target[4096];
    const std::string link = "/sys/class/net/" + interfaceName + "/device/driver";
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return interfaceName;
    const std::string path(target, static_cast<std::size_t>(n));
    const std::size_t slash = path.find_last_of('/');
    const std::string driver = slash == std::string::npos ? path : path.substr(slash + 1);
    return driver.empty() ? interfaceName : driver;
}

// A file that cannot be opened gives an empty text, from which ParseDefaultGateways makes an empty
// map.
std::string ReadWholeFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::map<std::string, std::string> ParseDefaultGateways(const std::string& routeTable) {
    struct Best {
        std::string gateway;
        long metric;
    };
    std::map<std::string, Best> best;
    std::istringstream lines(routeTable);
    std::string line;
    std::getline(lines, line);  // column titles
    while (std::getline(lines, line)) {
        std::istringstream columns(line);
        std::string iface, destination, gateway, flagsHex, refCount, use;
        long metric = 0;
        // A row with too few columns or a metric that is no number is skipped, and the remaining
        // rows still count.
        if (!(columns >> iface >> destination >> gateway >> flagsHex >> refCount >> use >> metric)) continue;
        unsigned long flags = 0;
        try {
            flags = std::stoul(flagsHex, nullptr, 16);
        } catch (...) {
            continue;
        }
        std::string destinationText, gatewayText;
        if (!RouteAddressText(destination, destinationText) || destinationText != kNoAddress) continue;
        if ((flags & kRouteGatewayFlag) == 0 || !RouteAddressText(gateway, gatewayText)) continue;
        const auto found = best.find(iface);
        // The lowest metric wins per interface: 100 replaces 600. On equal metrics the earlier row
        // stays.
        if (found == best.end() || metric < found->second.metric) best[iface] = Best{gatewayText, metric};
    }
    std::map<std::string, std::string> gateways;
    for (const auto& [iface, entry] : best) gateways[iface] = entry.gateway;
    return gateways;
}

std::string FormatHardwareAddress(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char hex[3];
        // Two digits and the terminating zero fill the buffer exactly; bytes 0, 26 and 255 give
        // "00-1A-FF".
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        if (i != 0) text += '-';
        text += hex;
    }
    return text;
}

bool ReadNetworkAdapters(std::vector<NetworkAdapter>& adapters) {
    adapters.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;

    // getifaddrs gives one entry per address; gather them per interface.
    std::vector<NetworkAdapter> found;
    // Finds or creates the adapter of that name. The returned reference points into the vector,
    // and a later push_back may invalidate it, so it must not outlive one pass of the loop below.
    auto adapterOf = [&found](const std::string& name) -> NetworkAdapter& {
        for (NetworkAdapter& adapter : found) {
            if (adapter.name == name) return adapter;
        }
        NetworkAdapter adapter;
        adapter.name = name;
        adapter.index = if_nametoindex(name.c_str());
        adapter.ipAddress = kNoAddress;
        adapter.subnetMask = kNoAddress;
        found.push_back(adapter);
        return found.back();
    };
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        NetworkAdapter& adapter = adapterOf(entry->ifa_name);
        // The adapter has been created by now, so an interface without any address is still
        // listed.
        if (entry->ifa_addr == nullptr) continue;
        // Only the first IPv4 address of an interface is taken, together with its own mask; later
        // ones find ipAddress already set.
        if (entry->ifa_addr->sa_family == AF_INET && adapter.ipAddress == kNoAddress) {
            adapter.ipAddress = Ipv4Text(entry->ifa_addr);
            adapter.subnetMask = Ipv4Text(entry->ifa_netmask);
        } else if (entry->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            // The claimed length is capped at the size of the sll_addr array, so the copy cannot
            // run past it.
            const std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof link->sll_addr);
            adapter.hardwareAddress.assign(link->sll_addr, link->sll_addr + length);
            if (link->sll_ifindex > 0) adapter.index = static_cast<unsigned>(link->sll_ifindex);
        }
    }
    // Names and addresses have been copied into the adapters, so nothing refers to the list any
    // more.
    freeifaddrs(list);

    const std::map<std::string, std::string> gateways = ParseDefaultGateways(ReadWholeFile("/proc/net/route"));
    for (NetworkAdapter& adapter : found) {
        adapter.description = DriverName(adapter.name);
        const auto gateway = gateways.find(adapter.name);
        adapter.gateway = gateway == gateways.end() ? kNoAddress : gateway->second;
    }
    // An alias without an index of its own sorts after the indexed adapters.
    std::stable_sort(found.begin(), found.end(), [](const NetworkAdapter& a, const NetworkAdapter& b) {
        // Index 0 means none was found and counts as the largest value; the stable sort keeps
        // equal indexes in the order they were found.
        const unsigned ai = a.index == 0 ? std::numeric_limits<unsigned>::max() : a.index;
        const unsigned bi = b.index == 0 ? std::numeric_limits<unsigned>::max() : b.index;
        return ai < bi;
    });
    adapters = std::move(found);
    return true;
}

}  // namespace platform
