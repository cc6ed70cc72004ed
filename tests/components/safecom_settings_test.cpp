// The channel's settings as the init row gives them, and the error buffer.

#include "components/safecom/channel_failure.h"
#include "components/safecom/channel_settings.h"
#include "tests/components/component_test_support.h"
#include "components/common/call_convention.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using safecom::ChannelSettings;
using safecom::Failure;
using safecom::InitRow;

// An installation root with its SysData/BankCA.pem, and a module folder
// <root>/Bin/ beside it.
class SettingsTest : public ::testing::Test {
protected:
    // Each test gets its own root. The certificate file holds only "ca", which is enough here
    // because the tests look at which file is chosen and never at a certificate inside it.
    void SetUp() override {
        fs::create_directories(root_ / "SysData");
        fs::create_directories(root_ / "Bin");
        std::ofstream(root_ / "SysData" / "BankCA.pem") << "ca";
    }

    std::string ModuleFolder() const { return (root_ / "Bin").string() + "/"; }
    // The smallest row the tests start from. Each caller gets a fresh copy, so a test can
    // overwrite one key without touching the others.
    InitRow Row() const { return {{"HOST0", "127.0.0.1:8443"}, {"HOSTCMD", "/bank/QnServlet"}, {"PROXY", "NONE"}}; }

    // The code and the first detail of the failure of building the settings.
    std::pair<std::string, std::string> FailureOf(const InitRow& row) const {
        // Only Failure is caught. An exception of another type leaves the method and fails the
        // test instead of passing for a refusal.
        try {
            safecom::SettingsFromRow(row, ModuleFolder());
        } catch (const Failure& failure) {
            // front() on an empty list would be undefined, so a failure without details yields an
            // empty detail.
            return {failure.Code(), failure.Details().empty() ? "" : failure.Details().front()};
        }
        // Building the settings succeeded. The empty code cannot equal an expected failure code,
        // so a bad setting that is accepted shows up in the caller's comparison.
        return {"", ""};
    }

    componenttest::TempFolder folder_;
    // Must stay declared after folder_: members are initialised in the order of their declaration,
    // and this one reads folder_.Path().
    const fs::path root_ = folder_.Path();
};

TEST_F(SettingsTest, DefaultsAndTheBankAddress) {
    const ChannelSettings s = safecom::SettingsFromRow(Row(), ModuleFolder());
    EXPECT_EQ(s.url, "https://127.0.0.1:8443/bank/QnServlet");
    EXPECT_EQ(s.connectTimeoutMs, 10000);
    EXPECT_EQ(s.exchangeTimeoutMs, 60000);
    EXPECT_EQ(s.cryptoMode, 0);
    // The row says NONE, which stands for no proxy and so leaves the host empty.
    EXPECT_TRUE(s.proxy.hostPort.empty());
    // Compares the files themselves, not their spelling, so a path that goes through
    // Bin/../SysData is accepted too.
    EXPECT_TRUE(fs::equivalent(s.bankCaFile, root_ / "SysData" / "BankCA.pem"));
}

TEST_F(SettingsTest, SettingsOfTheInstallationOverrideTheDefaults) {
    InitRow row = Row();
    row["ConnectTimeoutMs"] = "250";
    row["ExchangeTimeoutMs"] = "1500";
    row["CryptoMode"] = "1";
    row["HOSTCMD"] = "QnServlet";  // an APPSERVER without its leading slash
    const ChannelSettings s = safecom::SettingsFromRow(row, ModuleFolder());
    EXPECT_EQ(s.connectTimeoutMs, 250);
    EXPECT_EQ(s.exchangeTimeoutMs, 1500);
    EXPECT_EQ(s.cryptoMode, 1);
    // Exactly one slash joins host and path: "QnServlet" gives the same form as "/QnServlet"
    // would.
    EXPECT_EQ(s.url, "https://127.0.0.1:8443/QnServlet");
}

TEST_F(SettingsTest, RootFolderOfTheRowWinsOverTheModuleFolder) {
    const fs::path other = root_ / "other";
    fs::create_directories(other / "SysData");
    // The content equals that of the first certificate file. The two are still told apart, because
    // fs::equivalent goes by file identity.
    std::ofstream(other / "SysData" / "BankCA.pem") << "ca";
    InitRow row = Row();
    row["ROOTDIR"] = other.string();
    EXPECT_TRUE(fs::equivalent(safecom::SettingsFromRow(row, ModuleFolder()).bankCaFile, other / "SysData" / "BankCA.pem"));
    // A root that is not a folder of this machine leaves the module's own.
    row["ROOTDIR"] = "C:\\Program Files\\Qn\\";
    EXPECT_TRUE(fs::equivalent(safecom::SettingsFromRow(row, ModuleFolder()).bankCaFile, root_ / "SysData" / "BankCA.pem"));
}

TEST_F(SettingsTest, BadSettingsAreRefusedWithTheirName) {
    struct Case {
        const char* key;
        const char* value;
        const char* named;
    };
    // The number rows ask for a whole positive number: "10s" is refused although it starts with
    // digits. The HOST0 rows ask for a bare host and port, without blank, path or user part. The
    // line break in HOSTCMD must not pass, since it would end the request line and start a header
    // of its own. A proxy with a user but no host is refused as well.
    const Case cases[] = {
        {"ConnectTimeoutMs", "abc", "ConnectTimeoutMs"},
        {"ConnectTimeoutMs", "0", "ConnectTimeoutMs"},  // 0 would mean no limit
        {"ExchangeTimeoutMs", "-5", "ExchangeTimeoutMs"},
        {"ExchangeTimeoutMs", "10s", "ExchangeTimeoutMs"},
        {"CryptoMode", "2", "CryptoMode"},
        {"HOST0", "", "HOST0"},
        {"HOST0", "bank host:443", "HOST0"},
        {"HOST0", "evil.example/x", "HOST0"},
        {"HOST0", "user@bank:443", "HOST0"},
        {"HOSTCMD", "/a\r\nX-Injected: 1", "HOSTCMD"},
        {"PROXY", "10.0.0.1 :8080;u;p;", "PROXY"},
        {"PROXY", ";user;pass;", "PROXY"},
    };
    for (const Case& c : cases) {
        // Starting from a good row each time leaves one bad value per case, so the reported name
        // can only come from that value.
        InitRow row = Row();
        row[c.key] = c.value;
        const auto [code, detail] = FailureOf(row);
        EXPECT_EQ(code, safecom::code::kBadSetting) << c.key << "=" << c.value;
        EXPECT_EQ(detail, c.named) << c.key << "=" << c.value;
    }
}

TEST_F(SettingsTest, MissingBankCaIsReportedWithItsPath) {
    fs::remove(root_ / "SysData" / "BankCA.pem");
    const auto [code, detail] = FailureOf(Row());
    EXPECT_EQ(code, safecom::code::kBankCaMissing);
    // Only the file name is looked for, since the folder part may be spelled in more than one way.
    EXPECT_NE(detail.find("BankCA.pem"), std::string::npos);
}

TEST(ProxySetting, Forms) {
    struct Case {
        const char* text;
        const char* hostPort;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"", "", "", ""},
        {"NONE", "", "", ""},
        {"10.0.0.1:3128", "10.0.0.1:3128", "", ""},
        {"10.0.0.1:3128;;;", "10.0.0.1:3128", "", ""},
        {"10.0.0.1:3128;bob;s3cret;", "10.0.0.1:3128", "bob", "s3cret"},
        {"10.0.0.1:3128;bob;pa;ss;", "10.0.0.1:3128", "bob", "pa;ss"},
        {"proxy.local:8080;bob;nosemicolon", "proxy.local:8080", "bob", "nosemicolon"},
    };
    for (const Case& c : cases) {
        const safecom::ProxySettings p = safecom::ParseProxy(c.text);
        EXPECT_EQ(p.hostPort, c.hostPort) << c.text;
        EXPECT_EQ(p.user, c.user) << c.text;
        EXPECT_EQ(p.password, c.password) << c.text;
    }
}

TEST(ErrorBuffer, HoldsAtMost255BytesAndNeverCutsACharacter) {
    char buffer[component::kErrorBufferSize];
    // With no zero byte in the buffer beforehand, the string comparison below holds only if
    // WriteErrorText writes the terminator itself.
    std::memset(buffer, 'x', sizeof buffer);
    component::WriteErrorText(buffer, "ET16100\r\nreason");
    EXPECT_STREQ(buffer, "ET16100\r\nreason");

    // 300 bytes are cut to 255, which leaves one byte for the terminating zero.
    component::WriteErrorText(buffer, std::string(300, 'a'));
    EXPECT_EQ(std::strlen(buffer), 255u);

    // 254 ASCII bytes, then a three-byte character that does not fit whole.
    component::WriteErrorText(buffer, std::string(254, 'a') + "\xE4\xB8\xAD" + "tail");
    // 254 + 3 would be 257 bytes. One more byte would fit, but it would be a piece of the
    // character, so the text ends before it and "tail" is not moved up.
    EXPECT_EQ(std::strlen(buffer), 254u);

    // There is nothing to compare here: the call only has to return.
    component::WriteErrorText(nullptr, "ignored");
}

TEST(FailureText, DetailsAreOneLineEach) {
    // CR and LF inside a detail each become a blank, hence the two blanks in "two  lines". Readers
    // split the text at CR LF, so a break left in a detail would count as an extra line.
    const Failure failure("ET16105", {"500", "two\r\nlines"});
    EXPECT_EQ(failure.Text(), "ET16105\r\n500\r\ntwo  lines");
}

}  // namespace
