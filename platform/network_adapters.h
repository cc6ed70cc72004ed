#pragma once
// The host's network adapters, read the way the adapter table of the design
// reports them: one entry per adapter (loopback left out), in ifindex order.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform {

struct NetworkAdapter {
    unsigned index = 0;               // the kernel's ifindex
    std::string name;                 // interface name, e.g. "eth0"
    std::string description;          // driver name from sysfs, else the name
    std::string ipAddress;            // first IPv4 address, "0.0.0.0" without one
    std::string subnetMask;           // its mask, "0.0.0.0" without one
    std::string gateway;              // first default gateway, "0.0.0.0" without one
    std::vector<std::uint8_t> hardwareAddress;  // empty for a link without one
};

// Reads the adapters afresh. False when the interface table cannot be read;
// the list is then left empty.
bool ReadNetworkAdapters(std::vector<NetworkAdapter>& adapters);

// The default gateway of each interface in the text of /proc/net/route: the
// route to 0.0.0.0 with the gateway flag and the lowest metric, the earlier
// line on equal metrics. Lines that do not read are skipped.
std::map<std::string, std::string> ParseDefaultGateways(const std::string& routeTable);

// Hardware-address bytes as two upper-case hex digits each, joined by "-".
std::string FormatHardwareAddress(const std::vector<std::uint8_t>& bytes);

}  // namespace platform
