/*
 * Turns the platform's adapter table into a record of parallel lists, in which one index describes
 * the same adapter throughout.
 */
#include "intf/Qnutil.h"

#include "platform/network_adapters.h"

bool GetNetworkInformation(NETWORK_INFORMATION& info) {
    info = NETWORK_INFORMATION();
    std::vector<platform::NetworkAdapter> adapters;
    if (!platform::ReadNetworkAdapters(adapters)) return false;
    for (const platform::NetworkAdapter& adapter : adapters) {
        // Texts are added even when empty; skipping one would shift the later adapters in that
        // list.
        ++info.count;
        info.adapterNames.push_back(adapter.name);
        info.descriptions.push_back(adapter.description);
        info.ipAddresses.push_back(adapter.ipAddress);
        info.ipMasks.push_back(adapter.subnetMask);
        info.gateways.push_back(adapter.gateway);
        info.macAddresses.push_back(platform::FormatHardwareAddress(adapter.hardwareAddress));
    }
    return true;
}
