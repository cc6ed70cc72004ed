/*
 * Checks small helpers against the real machine: the adapter list against the platform's own
 * reading, strict number parsing, and the file test on entries made in a temporary folder. The
 * tests share no state and can run in any order.
 */
#include "intf/Qnutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "intf/Qnutil_values.h"
#include "platform/network_adapters.h"

namespace {

TEST(NetworkInformation, OneEntryPerAdapterInEveryList) {
    std::vector<platform::NetworkAdapter> adapters;
    ASSERT_TRUE(platform::ReadNetworkAdapters(adapters));
    NETWORK_INFORMATION info;
    // Old content is put in on purpose: the call must replace it, not add to it.
    info.count = 99;
    info.adapterNames = {"stale"};
    ASSERT_TRUE(GetNetworkInformation(info));
    ASSERT_EQ(info.count, static_cast<std::int32_t>(adapters.size()));
    for (const auto* list : {&info.adapterNames, &info.descriptions, &info.ipAddresses, &info.ipMasks, &info.gateways,
                             &info.macAddresses}) {
        EXPECT_EQ(list->size(), adapters.size());
    }
    // The lists are parallel, so index i means the same adapter in each one and the order is that
    // of the platform. The hardware address is the one value that is formatted on the way.
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        EXPECT_EQ(info.adapterNames[i], adapters[i].name);
        EXPECT_EQ(info.descriptions[i], adapters[i].description);
        EXPECT_EQ(info.ipAddresses[i], adapters[i].ipAddress);
        EXPECT_EQ(info.ipMasks[i], adapters[i].subnetMask);
        EXPECT_EQ(info.gateways[i], adapters[i].gateway);
        EXPECT_EQ(info.macAddresses[i], platform::FormatHardwareAddress(adapters[i].hardwareAddress));
    }
}

TEST(WholeDecimal, TheWholeTextOrNothing) {
    // Leading zeros do not mean octal, so "007" is 7. A minus is accepted and a plus is not.
    // 2147483647 is the largest 32-bit int; one more gives no value instead of wrapping.
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"8443", 8443}, {"0", 0},   {"-12", -12},        {"007", 7},           {"", std::nullopt},
        {" 1", std::nullopt},       {"1 ", std::nullopt}, {"+1", std::nullopt}, {"1x", std::nullopt},
        {"0x10", std::nullopt},     {"2147483647", 2147483647}, {"2147483648", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(WholeDecimal(text), expected) << "'" << text << "'";
}

TEST(FileExists, OnlyARegularFile) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qn-exists-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "folder");
    std::ofstream(folder / "file") << "x";
    std::filesystem::create_symlink(folder / "file", folder / "link");
    // The answers are collected first, so the folder is removed whatever the checks below find. A
    // link counts as the file it points to.
    const bool file = FileExists((folder / "file").string());
    const bool link = FileExists((folder / "link").string());
    const bool subfolder = FileExists((folder / "folder").string());
    const bool absent = FileExists((folder / "absent").string());
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(file);
    EXPECT_TRUE(link);
    EXPECT_FALSE(subfolder);
    EXPECT_FALSE(absent);
    EXPECT_FALSE(FileExists(""));
}

}  // namespace
