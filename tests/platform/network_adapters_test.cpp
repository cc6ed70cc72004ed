/*
 * Compares the adapter list for this host with what sysfs says about the same interfaces, then
 * checks address formatting and route table parsing on fixed input. The host test builds its
 * expected names from sysfs, in index order and without loopback, and goes on to check each
 * adapter's fields. It relies on the interfaces not changing between the two readings. The fixed
 * cases need no particular network setup.
 */
#include "platform/network_adapters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

// Gives an empty string if the file can't be read.
std::string SysfsValue(const std::string& interfaceName, const std::string& file) {
    std::ifstream in("/sys/class/net/" + interfaceName + "/" + file);
    std::string value;
    std::getline(in, value);
    return value;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Every interface sysfs knows except the loopback ones (link type 772), by ifindex.
std::vector<std::string> SysfsAdaptersInIndexOrder() {
    // The index comes first in the pair, so the sort is by number, with 9 before 10; directory
    // order is unspecified.
    std::vector<std::pair<int, std::string>> indexed;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net")) {
        const std::string name = entry.path().filename().string();
        if (SysfsValue(name, "type") == "772") continue;
        indexed.emplace_back(std::stoi(SysfsValue(name, "ifindex")), name);
    }
    std::sort(indexed.begin(), indexed.end());
    std::vector<std::string> names;
    for (const auto& [index, name] : indexed) names.push_back(name);
    return names;
}

TEST(NetworkAdapters, ThisHostWithoutLoopbackInIndexOrder) {
    std::vector<platform::NetworkAdapter> adapters;
    ASSERT_TRUE(platform::ReadNetworkAdapters(adapters));
    std::vector<std::string> names;
    for (const auto& a : adapters) names.push_back(a.name);
    EXPECT_EQ(names, SysfsAdaptersInIndexOrder());
    const std::regex dotted(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})");
    const std::regex mac(R"(([0-9A-F]{2}-)*[0-9A-F]{2})");
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        const platform::NetworkAdapter& a = adapters[i];
        EXPECT_NE(a.name, "lo");
        if (i > 0) {
            EXPECT_LT(adapters[i - 1].index, a.index) << a.name;
        }
        EXPECT_EQ(std::to_string(a.index), SysfsValue(a.name, "ifindex")) << a.name;
        EXPECT_FALSE(a.description.empty()) << a.name;
        EXPECT_TRUE(std::regex_match(a.ipAddress, dotted)) << a.ipAddress;
        EXPECT_TRUE(std::regex_match(a.subnetMask, dotted)) << a.subnetMask;
        EXPECT_TRUE(std::regex_match(a.gateway, dotted)) << a.gateway;
        const std::string text = platform::FormatHardwareAddress(a.hardwareAddress);
        // The pattern needs at least one byte, and an adapter may have no hardware address.
        if (!a.hardwareAddress.empty()) {
            EXPECT_TRUE(std::regex_match(text, mac)) << text;
            // sysfs writes the same bytes in lower case, joined by ":".
            std::string sysfs = Upper(SysfsValue(a.name, "address"));
            std::replace(sysfs.begin(), sysfs.end(), ':', '-');
            EXPECT_EQ(text, sysfs) << a.name;
        }
    }
}

TEST(NetworkAdapters, HardwareAddressText) {
    const struct {
        std::vector<std::uint8_t> bytes;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{0x0A}, "0A"},
        {{0x02, 0xFC, 0x00, 0x00, 0x00, 0x01}, "02-FC-00-00-00-01"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::FormatHardwareAddress(c.bytes), c.text);
    // Six pairs of digits and five dashes: 6 * 2 + 5 = 17.
    EXPECT_EQ(platform::FormatHardwareAddress({1, 2, 3, 4, 5, 6}).size(), 17u);
}

TEST(NetworkAdapters, DefaultGatewaysFromRouteTable) {
    const std::string table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"   // subnet route, no gateway
        "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"  // 192.0.2.1, metric 100
        "eth0\t00000000\t FE0200C0\t0003\t0\t0\t50\t00000000\t0\t0\t0\n"  // 192.0.2.254, lower metric
        "eth1\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"    // 192.168.1.1
        "eth1\t00000000\t0201A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"    // same metric: first wins
        "eth2\t0000000A\t0100000A\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n"    // not a default route
        "eth3\t00000000\t0100000A\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"    // no gateway flag
        "broken line\n"
        "eth4\t00000000\tZZ\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    // The maps are compared whole, so eth2, eth3 and eth4 must have no entry at all, not an empty
    // one.
    const std::map<std::string, std::string> expected = {{"eth0", "192.0.2.254"}, {"eth1", "192.168.1.1"}};
    EXPECT_EQ(platform::ParseDefaultGateways(table), expected);
    EXPECT_TRUE(platform::ParseDefaultGateways("").empty());
}

}  // namespace
