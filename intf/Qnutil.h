#pragma once
// Host utilities that both deliverables carry: the host's network adapters.

#include <cstdint>
#include <string>
#include <vector>

// The host's adapters, one entry per adapter in each list, in adapter order.
struct NETWORK_INFORMATION {
    std::int32_t count = 0;
    std::vector<std::string> adapterNames;
    std::vector<std::string> descriptions;
    std::vector<std::string> ipAddresses;   // first IPv4 address, dotted
    std::vector<std::string> ipMasks;       // its subnet mask
    std::vector<std::string> gateways;      // first gateway
    std::vector<std::string> macAddresses;  // "%02X" bytes joined by "-", "" without bytes
};

// Reads the adapter table afresh into the record (emptied first). False when
// the table cannot be read; the record then stays empty.
bool GetNetworkInformation(NETWORK_INFORMATION& info);
