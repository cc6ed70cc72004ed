#pragma once
// The machine information as earlier versions made it, before it stopped
// depending on the network: "MAC|IPv4|machine id|host name", the first two
// from the first adapter in ifindex order. Read only so that a private key
// stored by such a version can still be opened once and sealed anew; nothing
// is ever sealed with it.

#include <functional>
#include <string>
#include <vector>

#include "platform/network_adapters.h"

namespace controls {

struct LegacyMachineSource {
    std::string root = "/";
    // The adapters as the earlier versions listed them (loopback left out,
    // ifindex order); false when the table cannot be read.
    std::function<bool(std::vector<platform::NetworkAdapter>&)> adapters;
};

// The running system: "/" and the host's adapter table.
LegacyMachineSource SystemLegacyMachineSource();

std::string ReadLegacyMachineInformation(const LegacyMachineSource& source);

}  // namespace controls
