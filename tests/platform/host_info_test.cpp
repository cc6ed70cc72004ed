/*
 * Checks a parser for the PRETTY_NAME entry of os-release text, and two queries about the machine
 * the tests run on. Fixed strings test the parser first; the host test then uses it to build the
 * name it expects. The expected memory size comes from /proc/meminfo, so the host must be Linux.
 */
#include "platform/host_info.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(HostInfo, PrettyNameOfOsReleaseTexts) {
    struct Case {
        const char* name;
        std::string text;
        std::string pretty;
    };
    const Case cases[] = {
        {"double quotes", "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"single quotes", "PRETTY_NAME='Alpine Linux v3.19'\n", "Alpine Linux v3.19"},
        {"bare value", "PRETTY_NAME=Arch\n", "Arch"},
        {"escaped quote", "PRETTY_NAME=\"My \\\"own\\\" OS\"\n", "My \"own\" OS"},
        {"CRLF lines", "ID=x\r\nPRETTY_NAME=\"X 1\"\r\n", "X 1"},
        {"later line wins", "PRETTY_NAME=\"one\"\nPRETTY_NAME=\"two\"\n", "two"},
        {"only a similar key", "MY_PRETTY_NAME=\"no\"\nNAME=Debian\n", ""},
        {"empty file", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::OsReleasePrettyName(c.text), c.pretty) << c.name;
}

std::string ReadFile(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(HostInfo, OperatingSystemNameOfThisHost) {
    utsname system{};
    ASSERT_EQ(uname(&system), 0);
    const std::string pretty = platform::OsReleasePrettyName(ReadFile("/etc/os-release"));
    // ReadFile gives an empty string for a file it can't open, so a missing file stops the test
    // here too.
    ASSERT_FALSE(pretty.empty()) << "this host's /etc/os-release names no PRETTY_NAME";

    // A non-empty start shows that the call replaces the string and doesn't append to it.
    std::string name = "stale";
    ASSERT_TRUE(platform::OperatingSystemName(name));
    EXPECT_EQ(name, pretty + " (" + system.release + ")");
}

TEST(HostInfo, PhysicalMemoryMatchesMeminfo) {
    std::istringstream meminfo(ReadFile("/proc/meminfo"));
    std::string key;
    unsigned long long kilobytes = 0;
    while (meminfo >> key) {
        if (key == "MemTotal:") {
            meminfo >> kilobytes;
            break;
        }
        // Drops the rest of the line, so that the next read starts at a key again.
        meminfo.ignore(1 << 20, '\n');
    }
    ASSERT_GT(kilobytes, 0u);
    // A kB in meminfo is 1024 bytes: 2048 there means 2097152.
    EXPECT_EQ(platform::PhysicalMemoryBytes(), kilobytes * 1024);
}

}  // namespace
