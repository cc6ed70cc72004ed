// The stored private key across the change of the machine information: a key
// sealed with the earlier information is moved to the current form once; a
// key that neither opens is left as it is.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ebank/main/file_io.h"
#include "kavrobank/kavrobank_api.h"
#include "kavrobank/sm2_keys.h"
#include "kavrobank/sm_algorithms.h"
#include "server/Cloudkeyupgrade.h"
#include "server/controls/legacy_machine_information.h"
#include "tests/server/server_test_support.h"

namespace {

namespace fs = std::filesystem;

// Differs from the earlier information in its first two fields and shares the last two, so each
// gives a different key.
constexpr char kMachineInfo[] = "52-54-00-12-34-56|QEMU Standard PC (Q35 + ICH9, 2009)|"
                                "3d1219c7c4c5404aaa1f6d2a48adfda4|QNCLIENT01";

// SM3 turns the information into 32 bytes, which fold to the 16-byte SM4 key. ECB takes no random
// input, so equal arguments give equal bytes and the tests can compare sealed keys directly.
std::string Sealed(const std::string& pem, const std::string& machineInfo) {
    std::string cipher;
    EXPECT_TRUE(kavro::Sm4EncryptEcb(pem, kavro::FoldKeyHalves(kavro::Sm3Digest(machineInfo)), cipher));
    return cipher;
}

// The PEM when the bytes open with the information as an SM2 key; "" else.
std::string Opened(const std::string& sealed, const std::string& machineInfo) {
    std::string pem;
    kavro::EvpPkeyPtr key;
    // Decryption alone proves little, since a wrong key can leave padding that looks valid by
    // chance. The text must also parse as a private key and lie on the SM2 curve. The order
    // matters: key is filled by the second check and used by the third.
    if (!kavro::Sm4DecryptEcb(sealed, kavro::FoldKeyHalves(kavro::Sm3Digest(machineInfo)), pem) ||
        kavro::ReadEcPrivateKey(pem.c_str(), key) != kavro::kOk || !kavro::IsSm2Key(key.get()))
        return std::string();
    return pem;
}

unsigned ModeOf(const std::string& path) {
    struct stat status {};
    // A missing file gives 0, which matches neither 0600 nor 0644, so the comparison fails instead
    // of passing unnoticed.
    return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

class CloudKeyUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string publicPem;
        ASSERT_EQ(kavro::GenerateSm2KeyPair(publicPem, pem_), kavro::kOk);
        // The machine as the earlier versions saw it, in a root of the test's own.
        Write("var/lib/dbus/machine-id", "3d1219c7c4c5404aaa1f6d2a48adfda4\n");
        // Both files end in a newline, as on a real system; the expected text below shows that it
        // is dropped.
        Write("proc/sys/kernel/hostname", "QNCLIENT01\n");
        source_.root = root_.Path().string();
        // A fixed adapter replaces the machine's own, so the result does not depend on where the
        // test runs.
        source_.adapters = [](std::vector<platform::NetworkAdapter>& adapters) {
            platform::NetworkAdapter adapter;
            adapter.hardwareAddress = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
            adapter.ipAddress = "192.168.10.20";
            adapters = {adapter};
            return true;
        };
        earlier_ = controls::ReadLegacyMachineInformation(source_);
        // Pins the exact earlier text, because the keys in the tests are sealed with it. If it
        // were wrong, later failures would point at the upgrade instead.
        ASSERT_EQ(earlier_, "02-AA-BB-CC-DD-EE|192.168.10.20|3d1219c7c4c5404aaa1f6d2a48adfda4|QNCLIENT01");
    }

    void Write(const std::string& relative, const std::string& content) const {
        const fs::path path = root_.Path() / relative;
        fs::create_directories(path.parent_path());
        // The temporary stream is closed at the end of the statement, so the content is on disk
        // before anyone reads it.
        std::ofstream(path, std::ios::binary) << content;
    }

    // The key file as a download of an earlier version left it (0644).
    std::string StoreKey(const std::string& bytes) const {
        const std::string path = (root_.Path() / "encryptKey.key").string();
        std::ofstream(path, std::ios::binary) << bytes;
        // Set explicitly because the umask could have given the new file another mode.
        fs::permissions(path, fs::perms(0644));
        return path;
    }

    // The earlier information is passed as a function, not as text, so the counter shows whether
    // the upgrade needed it at all.
    std::string Upgrade(const std::string& path, const std::string& sealed) {
        return UpgradedPrivateKey(path, sealed, kMachineInfo, [this] {
            ++earlierAsked_;
            return controls::ReadLegacyMachineInformation(source_);
        });
    }

    servertest::TempFolder root_;
    controls::LegacyMachineSource source_;
    std::string earlier_;
    std::string pem_;
    int earlierAsked_ = 0;
};

TEST_F(CloudKeyUpgradeTest, EarlierFormOpensOnceAndIsSealedAnew) {
    const std::string path = StoreKey(Sealed(pem_, earlier_));
    const std::string used = Upgrade(path, Sealed(pem_, earlier_));
    EXPECT_EQ(Opened(used, kMachineInfo), pem_) << "the sign-on gets the key in the current form";
    std::string stored;
    ASSERT_TRUE(ebank::ReadFileToString(path, stored, "rb"));
    // The returned bytes and the file must be the same, or the next start would work with a
    // different sealed key than this one.
    EXPECT_EQ(stored, used);
    EXPECT_EQ(Opened(stored, kMachineInfo), pem_);
    EXPECT_EQ(Opened(stored, earlier_), "") << "the earlier form is not kept";
    // StoreKey left 0644, so the upgrade also narrows the file to its owner.
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(earlierAsked_, 1);

    // Moved once: the next start finds the current form and leaves it.
    EXPECT_EQ(Upgrade(path, stored), stored);
    EXPECT_EQ(earlierAsked_, 1) << "the earlier information is read only when the current one fails";
}

TEST_F(CloudKeyUpgradeTest, WhatNeitherFormOpensIsLeftAsItIs) {
    // 48 bytes are three whole SM4 blocks, so the length alone does not rule the data out.
    const std::vector<std::uint8_t> noise(48, 0x5A);
    struct Case {
        const char* name;
        std::string sealed;
        std::string machineInfo;
    };
    // The last two cases are sealed with the earlier information, so it would decrypt them. One
    // holds 1 MiB of 'k', which is no key; the other has no current information to seal anew with,
    // so the key must stay readable in its earlier form.
    const Case cases[] = {
        {"the current form", Sealed(pem_, kMachineInfo), kMachineInfo},
        {"another machine's key", Sealed(pem_, "00-11-22-33-44-55|10.0.0.1|other|HOST"), kMachineInfo},
        {"not a key", std::string(noise.begin(), noise.end()), kMachineInfo},
        {"no key file", "", kMachineInfo},
        {"larger than any key", Sealed(std::string(1 << 20, 'k'), earlier_), kMachineInfo},
        {"machine information not known yet", Sealed(pem_, earlier_), ""},
    };
    for (const Case& c : cases) {
        // Writes the file afresh and resets it to 0644 for each case, so no case sees the result
        // of the one before.
        const std::string path = StoreKey(c.sealed);
        const std::string used = UpgradedPrivateKey(path, c.sealed, c.machineInfo,
                                                    [this] { return controls::ReadLegacyMachineInformation(source_); });
        EXPECT_EQ(used, c.sealed) << c.name;
        std::string stored;
        EXPECT_TRUE(ebank::ReadFileToString(path, stored, "rb")) << c.name;
        EXPECT_EQ(stored, c.sealed) << c.name << ": the file is untouched";
        // A successful move would leave 0600, so 0644 is a second sign that nothing was rewritten.
        EXPECT_EQ(ModeOf(path), 0644u) << c.name;
    }
}

}  // namespace
