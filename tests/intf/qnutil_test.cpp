#include "intf/Qnutil.h"

#include <gtest/gtest.h>

#include "platform/network_adapters.h"

namespace {

TEST(NetworkInformation, OneEntryPerAdapterInEveryList) {
    std::vector<platform::NetworkAdapter> adapters;
    ASSERT_TRUE(platform::ReadNetworkAdapters(adapters));
    NETWORK_INFORMATION info;
    info.count = 99;
    info.adapterNames = {"stale"};
    ASSERT_TRUE(GetNetworkInformation(info));
    ASSERT_EQ(info.count, static_cast<std::int32_t>(adapters.size()));
    for (const auto* list : {&info.adapterNames, &info.descriptions, &info.ipAddresses, &info.ipMasks, &info.gateways,
                             &info.macAddresses}) {
        EXPECT_EQ(list->size(), adapters.size());
    }
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        EXPECT_EQ(info.adapterNames[i], adapters[i].name);
        EXPECT_EQ(info.descriptions[i], adapters[i].description);
        EXPECT_EQ(info.ipAddresses[i], adapters[i].ipAddress);
        EXPECT_EQ(info.ipMasks[i], adapters[i].subnetMask);
        EXPECT_EQ(info.gateways[i], adapters[i].gateway);
        EXPECT_EQ(info.macAddresses[i], platform::FormatHardwareAddress(adapters[i].hardwareAddress));
    }
}

}  // namespace
