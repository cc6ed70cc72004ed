// The machine information's parts over a file-system root of the test's own:
// what the network's configuration does to the adapters must not change them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "server/controls/legacy_machine_information.h"
#include "server/controls/machine_identity.h"
#include "tests/components/component_test_support.h"

namespace {

namespace fs = std::filesystem;
using controls::MachineIdentity;
using controls::MachineIdentitySource;

// A temporary folder that stands in for "/". Tests write files at the paths they would have on a
// real machine, without the leading slash, and hand Path() to the reader as its root. Each case
// builds its own, so no file carries over to the next.
class FakeRoot {
public:
    std::string Path() const { return folder_.Path().string(); }
    // Creates the missing parent folders first, since opening the stream would fail without them.
    // The stream is a temporary that closes at the end of its statement, so the content is on disk
    // before anything reads it. Binary mode keeps bytes such as NUL and 0xE9 as given.
    void Write(const std::string& relative, const std::string& content) const {
        const fs::path path = folder_.Path() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    // A physical adapter has a device folder; a virtual one does not.
    void Adapter(const std::string& name, const std::string& address, bool physical) const {
        Write("sys/class/net/" + name + "/address", address + "\n");
        if (physical) fs::create_directories(folder_.Path() / ("sys/class/net/" + name + "/device"));
    }

private:
    componenttest::TempFolder folder_;
};

using Permanent = std::function<std::vector<std::uint8_t>(const std::string&)>;

// Puts the four parts into one string so that a single comparison covers them all. An empty part
// still leaves its bar: an identity with nothing in it gives "|||".
std::string Joined(const MachineIdentity& identity) {
    return identity.hardwareAddress + "|" + identity.hardwareModel + "|" + identity.machineId + "|" + identity.hostName;
}

// The machine's fixed part: machine id, host name, firmware.
void Machine(const FakeRoot& root) {
    root.Write("etc/machine-id", "3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    root.Write("proc/sys/kernel/hostname", "QNCLIENT01\n");
    root.Write("sys/class/dmi/id/sys_vendor", "QEMU\n");
    root.Write("sys/class/dmi/id/product_name", "Standard PC (Q35 + ICH9, 2009)\n");
}

TEST(MachineIdentityTest, NetworkConfigurationDoesNotChangeIt) {
    // The form every case must produce: the address in capital hex with dashes, vendor and product
    // joined by one space, and no trailing newlines from the files.
    const std::string expected =
        "52-54-00-12-34-56|QEMU Standard PC (Q35 + ICH9, 2009)|3d1219c7c4c5404aaa1f6d2a48adfda4|QNCLIENT01";
    // Stands in for the lookup of an adapter's permanent address: six bytes for eth0, an empty
    // result for any other name.
    const Permanent permanentOfEth0 = [](const std::string& name) {
        return name == "eth0" ? std::vector<std::uint8_t>{0x52, 0x54, 0x00, 0x12, 0x34, 0x56}
                              : std::vector<std::uint8_t>{};
    };
    struct Case {
        const char* name;
        std::function<void(const FakeRoot&)> network;
        Permanent permanent;
    };
    // In the second case the address file says 02:aa:bb:cc:dd:ee but the permanent address must
    // win. In the third the lookup gives six zero bytes, which must count as unknown, so the
    // address file is used instead.
    const Case cases[] = {
        {"one adapter", [](const FakeRoot& r) { r.Adapter("eth0", "52:54:00:12:34:56", true); }, permanentOfEth0},
        {"address changed by configuration",
         [](const FakeRoot& r) { r.Adapter("eth0", "02:aa:bb:cc:dd:ee", true); }, permanentOfEth0},
        {"no permanent address known", [](const FakeRoot& r) { r.Adapter("eth0", "52:54:00:12:34:56", true); },
         [](const std::string&) { return std::vector<std::uint8_t>(6, 0); }},
        {"virtual adapters come and go",
         [](const FakeRoot& r) {
             // By name, br-1a2b and docker0 come before eth0, so taking the first name alone would
             // pick the wrong adapter. Only eth0 has a device folder, and that decides.
             r.Adapter("lo", "00:00:00:00:00:00", false);
             r.Adapter("br-1a2b", "02:42:ac:11:00:01", false);
             r.Adapter("docker0", "02:42:ac:11:00:02", false);
             r.Adapter("eth0", "52:54:00:12:34:56", true);
             r.Adapter("veth9c1", "9a:11:22:33:44:55", false);
         },
         permanentOfEth0},
        {"a later adapter by name plugged in",
         [](const FakeRoot& r) {
             // Written before eth0 on purpose: the choice must follow the name, not the order in
             // which the adapters appeared.
             r.Adapter("wlan0", "a4:5e:60:01:02:03", true);
             r.Adapter("eth0", "52:54:00:12:34:56", true);
         },
         permanentOfEth0},
    };
    for (const Case& c : cases) {
        FakeRoot root;
        Machine(root);
        c.network(root);
        MachineIdentitySource source;
        source.root = root.Path();
        source.permanentAddress = c.permanent;
        EXPECT_EQ(Joined(controls::ReadMachineIdentity(source)), expected) << c.name;
    }
}

TEST(MachineIdentityTest, MissingPartsAreEmpty) {
    struct Case {
        const char* name;
        std::function<void(const FakeRoot&)> arrange;
        const char* expected;
    };
    // A part that cannot be read becomes empty and leaves the others as they are. A null expected
    // text marks the case that checks only a size limit.
    const Case cases[] = {
        {"nothing at all", [](const FakeRoot&) {}, "|||"},
        {"only virtual adapters (a namespace)",
         [](const FakeRoot& r) {
             Machine(r);
             r.Adapter("lo", "00:00:00:00:00:00", false);
             r.Adapter("veth0", "9a:11:22:33:44:55", false);
         },
         "|QEMU Standard PC (Q35 + ICH9, 2009)|3d1219c7c4c5404aaa1f6d2a48adfda4|QNCLIENT01"},
        {"device tree instead of DMI, older machine id place",
         [](const FakeRoot& r) {
             // The length 31 takes in the NUL after the 30 visible characters, as device-tree
             // strings end in one. The expected model has no NUL, so the reader must drop it.
             r.Write("proc/device-tree/model", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31));
             // With no etc/machine-id in this root, the id has to come from the D-Bus place. No
             // host name is written either, so the last part is empty.
             r.Write("var/lib/dbus/machine-id", "0123456789abcdef0123456789abcdef\n");
             r.Adapter("end0", "d8:3a:dd:00:11:22", true);
         },
         "D8-3A-DD-00-11-22|Raspberry Pi 4 Model B Rev 1.4|0123456789abcdef0123456789abcdef|"},
        {"unreadable address text", [](const FakeRoot& r) { r.Adapter("eth0", "not an address", true); }, "|||"},
        {"huge identification file",
         [](const FakeRoot& r) { r.Write("etc/machine-id", std::string(1 << 20, 'a')); }, nullptr},
    };
    for (const Case& c : cases) {
        FakeRoot root;
        c.arrange(root);
        MachineIdentitySource source;
        source.root = root.Path();
        const MachineIdentity identity = controls::ReadMachineIdentity(source);
        if (c.expected == nullptr) {
            // The file holds 1 MiB; the reader may keep at most 4096 bytes of it or nothing, and
            // the test accepts either.
            EXPECT_LE(identity.machineId.size(), 4096u) << c.name;
        } else {
            EXPECT_EQ(Joined(identity), c.expected) << c.name;
        }
    }
}

// The form of earlier versions, read only to open a key they stored: the
// first listed adapter's address and IPv4 address, the D-Bus machine id as
// raw bytes (at most 32) and the node name.
TEST(LegacyMachineInformationTest, JoinsWhatEarlierVersionsRead) {
    using platform::NetworkAdapter;
    // Builds one entry of the adapter table; an empty address vector stands for an adapter without
    // a hardware address.
    const auto adapter = [](const char* name, std::vector<std::uint8_t> address, const char* ip) {
        NetworkAdapter a;
        a.name = name;
        a.hardwareAddress = std::move(address);
        a.ipAddress = ip;
        return a;
    };
    // wlan0 has a full set of addresses too, so a reader that took anything but the first entry
    // would be caught.
    const std::vector<NetworkAdapter> listed = {adapter("eth0", {0x00, 0x0C, 0x29, 0x3A, 0x5B, 0x7C}, "192.168.10.20"),
                                                adapter("wlan0", {0xA4, 0x5E, 0x60, 0x01, 0x02, 0x03}, "10.0.0.9")};
    const std::string id = "3d1219c7c4c5404aaa1f6d2a48adfda4";
    struct Case {
        const char* name;
        std::function<void(const FakeRoot&)> arrange;
        std::function<bool(std::vector<NetworkAdapter>&)> adapters;
        std::string expected;
    };
    // The two machine-id files differ, so the result shows which was read: the run of f's from
    // etc/machine-id must never appear.
    const auto usual = [&](const FakeRoot& r) {
        r.Write("var/lib/dbus/machine-id", id + "\n");
        r.Write("etc/machine-id", "ffffffffffffffffffffffffffffffff\n");
        r.Write("proc/sys/kernel/hostname", "QNCLIENT01\n");
    };
    // Returns true for a table that was read. One case below returns false with an empty list and
    // must give the same text as a machine without adapters.
    const auto theList = [&](std::vector<NetworkAdapter>& out) {
        out = listed;
        return true;
    };
    const Case cases[] = {
        {"the usual machine", usual, theList, "00-0C-29-3A-5B-7C|192.168.10.20|" + id + "|QNCLIENT01"},
        {"no adapter", usual, [](std::vector<NetworkAdapter>&) { return true; }, "||" + id + "|QNCLIENT01"},
        {"adapter table unreadable", usual, [](std::vector<NetworkAdapter>& out) {
             out.clear();
             return false;
         },
         "||" + id + "|QNCLIENT01"},
        {"adapter without IPv4",
         usual,
         [&](std::vector<NetworkAdapter>& out) {
             out = {adapter("eth0", {}, "0.0.0.0")};
             return true;
         },
         "|0.0.0.0|" + id + "|QNCLIENT01"},
        {"only the /usr/local machine id",
         [&](const FakeRoot& r) { r.Write("usr/local/var/lib/dbus/machine-id", "0123456789abcdef"); }, theList,
         "00-0C-29-3A-5B-7C|192.168.10.20|0123456789abcdef|"},
        {"only /etc/machine-id, which they did not read",
         [&](const FakeRoot& r) { r.Write("etc/machine-id", id + "\n"); }, theList,
         "00-0C-29-3A-5B-7C|192.168.10.20||"},
        {"short id kept raw, Latin-1 as UTF-8", [](const FakeRoot& r) { r.Write("var/lib/dbus/machine-id", "ab\xe9\n"); },
         theList, "00-0C-29-3A-5B-7C|192.168.10.20|ab\xc3\xa9\n|"},
        {"huge files are cut",
         [&](const FakeRoot& r) {
             // The id is cut to 32 bytes and the host name to 65. The same cut explains the other
             // cases: a 32-character id loses its newline because that is byte 33, while
             // "ab\xe9\n" has only 4 bytes and keeps it. There the byte E9 also turns into the two
             // UTF-8 bytes C3 A9.
             r.Write("var/lib/dbus/machine-id", std::string(1 << 20, 'a'));
             r.Write("proc/sys/kernel/hostname", std::string(1 << 20, 'h'));
         },
         theList, "00-0C-29-3A-5B-7C|192.168.10.20|" + std::string(32, 'a') + "|" + std::string(65, 'h')},
    };
    for (const Case& c : cases) {
        FakeRoot root;
        c.arrange(root);
        controls::LegacyMachineSource source;
        source.root = root.Path();
        source.adapters = c.adapters;
        // Compared as one whole string, because a stored key opens only with exactly the same
        // text.
        EXPECT_EQ(controls::ReadLegacyMachineInformation(source), c.expected) << c.name;
    }
}

}  // namespace
