// The settings file round trip through the decryption component, the core's
// settings, what LoadConfig hands the window, and the small utilities.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ebank/ebstream.h"
#include "ebank/ini.h"
#include "ebank/main/file_io.h"
#include "intf/Qnutil_globals.h"
#include "server/Qncom.h"
#include "server/Qnencrypted_file.h"
#include "server/Qnlistener_settings.h"
#include "server/Qnsettings.h"
#include "server/Qnutil_main.h"
#include "tests/server/server_test_support.h"

namespace {

using servertest::FakeCore;
using servertest::StagedComponents;
using servertest::ThrownBy;

// The content of the qn.key file, without which the settings file can be neither written nor read.
constexpr const char* kPassword = "0123456789abcdefghij";

// Gives each test its own folder for the settings and key files. The components and the scripted
// core are shared by the process, so SetUp puts them back to a known state and TearDown clears the
// program's globals.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder needs its closing slash, since file names are appended to it as they are.
        StagedComponents::Get().SetSysDataFolder(sysData_.Path().string() + "/");
        ebank::WriteStringToFile(sysData_.File("qn.key"), std::string(kPassword) + "\n", "wb");
        FakeCore::Get().Reset();
        // Extra isn't one of the core's known settings, and APPSERVER, CertLogin and Proxy are
        // left out. The round trip test relies on both to show what is dropped and what becomes
        // empty.
        FakeCore::Get().Set("QnGetConfig.reply",
                            "<stream><Language>English</Language><HOST0>127.0.0.1:8443</HOST0><LogFlag>N</LogFlag>"
                            "<Extra>x</Extra></stream>");
        ASSERT_TRUE(com_.LoadCoreLibrary(FakeCore::Get().Path()));
        // Takes away an interval an earlier test may have set in the shared store.
        UseKeepAlive("");
    }
    void TearDown() override {
        com_.ReleaseCoreLibrary();
        gSysCfgRow.Clear();
        gServerList.Clear();
        gWhiteList.Clear();
        gCoreConfigRow.Clear();
        gEnableWhiteList = false;
        // Publishes the cleared values, as the listener's copy would otherwise keep this test's
        // whitelist.
        PublishListenerSettings();
    }

    // Builds the configuration from nothing, so the language has to be given again each time. An
    // empty value leaves the interval out altogether, which is not the same as an empty entry.
    static void UseKeepAlive(const std::string& value) {
        ebank::Ini config;
        config.SetValue("APPLICATION.LANG", "Language", "Simplified Chinese");
        if (!value.empty()) config.SetValue("User", "KeepLiveInterval", value);
        StagedComponents::Get().Store().SetIni("SYSCONFIG_DATA", config);
    }
    // Writes the settings file from a message text.
    void WriteSettings(const std::string& xml) const { SaveEncryptedFile(kSettingsFileName, xml); }

    static ebank::Row RowOf(std::initializer_list<std::pair<const char*, const char*>> fields) {
        ebank::Row row;
        for (const auto& [name, value] : fields) row.SetField(ebank::Field(name, value));
        return row;
    }

    servertest::TempFolder sysData_;
    TQnCom com_;
};

TEST_F(SettingsTest, SettingsFileRoundTrip) {
    gSysCfgRow = RowOf({{"Version", "3"}, {"ListionPort", "18080"}, {"ListionPtcl", "HTTP"},
                        {"EnableWhiteList", "Y"}, {"DetailVersion", "2.0.1"}, {"LastUserName", "张三"}});
    gServerList.Clear();
    gServerList.AddRow(RowOf({{"ServerName", "演示银行"}, {"Host", "127.0.0.1:8443"}, {"LogFlag", "Y"}}));
    gWhiteList.Clear();
    gWhiteList.AddRow(RowOf({{"ip", "127.0.0.1"}}));
    gWhiteList.AddRow(RowOf({{"ip", "10.0.0.8"}}));
    SaveSettingsFile();

    std::string onDisk;
    ASSERT_TRUE(ebank::ReadFileToString(sysData_.File(kSettingsFileName), onDisk, "rb"));
    EXPECT_EQ(onDisk.find("ListionPort"), std::string::npos) << "the file is stored in the clear";

    // A copy, because the globals are cleared next. Only then does the comparison prove that the
    // values came from the file and not from memory.
    const ebank::Row savedRow = gSysCfgRow;
    gSysCfgRow.Clear();
    gServerList.Clear();
    gWhiteList.Clear();
    const LoadedSettings loaded = LoadConfig(com_);
    EXPECT_EQ(gSysCfgRow.ToString(), savedRow.ToString());
    ASSERT_EQ(gServerList.GetRowCount(), 1u);
    EXPECT_EQ(gServerList.GetRowRefConst(0).GetField("ServerName").GetValue(), "演示银行");
    ASSERT_EQ(gWhiteList.GetRowCount(), 2u);
    EXPECT_EQ(gWhiteList.GetRowRefConst(1).GetField("ip").GetValue(), "10.0.0.8");
    EXPECT_TRUE(gEnableWhiteList);
    EXPECT_EQ(loaded.port, 18080);
    EXPECT_FALSE(loaded.https);

    // The listener reads a copy, which later changes of the shared list leave alone.
    gWhiteList.Clear();
    // Taken after the shared list was cleared, yet both addresses must still be there.
    const auto published = PublishedListenerSettings();
    EXPECT_EQ(published->version, 3);
    EXPECT_TRUE(published->enableWhiteList);
    EXPECT_EQ(published->whiteList, (std::vector<std::string>{"127.0.0.1", "10.0.0.8"}));

    // The core's six settings, absent ones empty, nothing else.
    EXPECT_EQ(gCoreConfigRow.ToString(),
              RowOf({{"APPSERVER", ""}, {"CertLogin", ""}, {"HOST0", "127.0.0.1:8443"}, {"Language", "English"},
                     {"LogFlag", "N"}, {"Proxy", ""}})
                  .ToString());

    // The client version reaches the next login.
    com_.Login("u", "p", "c", "i");
    // The login call is recorded with the client version first, here the DetailVersion from the
    // settings file. Six characters take in the bar, so "2.0.10" would not pass.
    EXPECT_EQ(FakeCore::Get().CallsOf("QnLogin").at(0).substr(0, 6), "2.0.1|");

    // Lists that were absent are written back under their names.
    WriteSettings("<stream><Version>3</Version></stream>");
    // The file has no lists at this point; loading and saving it must still produce both names.
    LoadConfig(com_);
    SaveSettingsFile();
    const ebank::EBStream rewritten(ReadEncryptedFile(sysData_.File(kSettingsFileName)));
    EXPECT_TRUE(rewritten.HasList("Server"));
    EXPECT_TRUE(rewritten.HasList("WhiteList"));
}

TEST_F(SettingsTest, WhatTheListenerAndTimerAreGiven) {
    // Any file that exists will do for the key and certificate paths, as loading only looks
    // whether they are there.
    const std::string existing = sysData_.File("qn.key");
    struct Case {
        const char* name;
        std::string fields;
        std::string keepAlive;
        int port;
        bool https;
        bool missing;
        int minutes;
        bool whiteList;
    };
    // Protocol and whitelist flag count only in capitals: "https" gives plain HTTP and "y" leaves
    // the whitelist off. A missing key file is reported but HTTPS stays chosen. The interval is
    // read leniently, with "10min" giving 10 and " 2" giving 2, while a negative one becomes 0.
    const Case cases[] = {
        {"defaults", "", "", 9876, false, false, 0, false},
        {"HTTPS with both files", "<ListionPtcl>HTTPS</ListionPtcl><KeyFile>" + existing + "</KeyFile><CrtFile>" +
                                      existing + "</CrtFile><EnableWhiteList>Y</EnableWhiteList>",
         "5", 9876, true, false, 5, true},
        {"HTTPS without a key", "<ListionPtcl>HTTPS</ListionPtcl><CrtFile>" + existing + "</CrtFile>", "10min",
         9876, true, true, 10, false},
        {"protocol in other case", "<ListionPtcl>https</ListionPtcl><EnableWhiteList>y</EnableWhiteList>", "-3",
         9876, false, false, 0, false},
        {"port and interval", "<ListionPort>443</ListionPort>", " 2", 443, false, false, 2, false},
    };
    for (const Case& c : cases) {
        WriteSettings("<stream><Version>3</Version>" + c.fields + "</stream>");
        // Set before LoadConfig, which reads the interval from the store along with the file.
        UseKeepAlive(c.keepAlive);
        const LoadedSettings loaded = LoadConfig(com_);
        EXPECT_EQ(loaded.port, c.port) << c.name;
        EXPECT_EQ(loaded.https, c.https) << c.name;
        EXPECT_EQ(loaded.tlsFilesMissing, c.missing) << c.name;
        EXPECT_EQ(loaded.keepAliveMinutes, c.minutes) << c.name;
        // Minutes to milliseconds in 64 bits, so 5 gives 300000.
        EXPECT_EQ(loaded.KeepAliveIntervalMs(), c.minutes * 60000LL) << c.name;
        EXPECT_EQ(gEnableWhiteList, c.whiteList) << c.name;
    }
}

TEST_F(SettingsTest, AKeyFileItsGroupOrOthersMayReadIsTold) {
    const struct {
        std::filesystem::perms mode;
        bool readable;
    } cases[] = {
        {std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, false},
        {std::filesystem::perms::owner_read, false},
        {std::filesystem::perms::owner_read | std::filesystem::perms::group_read, true},
        {std::filesystem::perms::owner_read | std::filesystem::perms::others_read, true},
        {std::filesystem::perms::owner_read | std::filesystem::perms::group_write, false},
    };
    const std::string key = sysData_.File("tls.key");
    const std::string crt = sysData_.File("qn.key");
    ebank::WriteStringToFile(key, "key", "wb");
    for (const auto& c : cases) {
        std::filesystem::permissions(key, c.mode);
        EXPECT_EQ(ReadableByOthers(key), c.readable) << static_cast<int>(c.mode);
        WriteSettings("<stream><Version>3</Version><ListionPtcl>HTTPS</ListionPtcl><KeyFile>" + key +
                      "</KeyFile><CrtFile>" + crt + "</CrtFile></stream>");
        EXPECT_EQ(LoadConfig(com_).tlsKeyReadableByOthers, c.readable) << static_cast<int>(c.mode);
    }
    EXPECT_FALSE(ReadableByOthers(sysData_.File("missing.key")));
    // Plain HTTP does not read the key.
    std::filesystem::permissions(key, std::filesystem::perms::all);
    WriteSettings("<stream><Version>3</Version><KeyFile>" + key + "</KeyFile></stream>");
    EXPECT_FALSE(LoadConfig(com_).tlsKeyReadableByOthers);
}

// The whole text must be a number from 1 to 65535; anything else gives 9876. Unlike the interval,
// a leading space or trailing letter isn't forgiven, and a number too large for an int falls back
// as well.
TEST(ListenerPort, OnlyUsablePortNumbersCount) {
    const std::pair<const char*, int> cases[] = {{"8080", 8080}, {"1", 1},     {"65535", 65535}, {"abc", 9876},
                                                 {"", 9876},     {"80a", 9876}, {" 80", 9876},   {"0", 9876},
                                                 {"65536", 9876}, {"-1", 9876}, {"99999999999", 9876}};
    for (const auto& [text, port] : cases) EXPECT_EQ(ListenerPortOf(text), port) << text;
}

TEST_F(SettingsTest, FailuresNameTheFile) {
    const std::string settings = sysData_.File(kSettingsFileName);
    // No settings file has been written yet in this test's folder.
    EXPECT_EQ(ThrownBy([&] { LoadConfig(com_); }), "ex:ED10401 " + settings);

    // The content would be a good message, but it isn't encrypted, so it is refused with the same
    // code as a missing file.
    ebank::WriteStringToFile(settings, "<stream><Version>3</Version></stream>", "wb");
    EXPECT_EQ(ThrownBy([&] { LoadConfig(com_); }), "ex:ED10401 " + settings) << "a plain file is not accepted";

    WriteSettings("<stream><Version>3</Version></stream>");
    gSysCfgRow.Clear();
    // The core's settings are read after the file has been applied, so this failure leaves the row
    // from the file in place.
    FakeCore::Get().Set("QnGetConfig.error", "ED11501");
    EXPECT_EQ(ThrownBy([&] { LoadConfig(com_); }), "ex:ED11501");
    EXPECT_EQ(gSysCfgRow.GetField("Version").GetValue(), "3") << "steps before the failure are applied";

    // Without the key file nothing can be encrypted, so the error names the key and not the
    // settings file.
    std::filesystem::remove(sysData_.File("qn.key"));
    EXPECT_EQ(ThrownBy([&] { SaveSettingsFile(); }), "ex:ED10403 " + sysData_.File("qn.key"));

    // In a folder that doesn't exist the key is looked for before the target is written, hence the
    // key's code again.
    StagedComponents::Get().SetSysDataFolder(sysData_.File("missing") + "/");
    EXPECT_EQ(ThrownBy([&] { SaveEncryptedFile("X.XML", "<a/>"); }),
              "ex:ED10403 " + sysData_.File("missing") + "/qn.key");
}

// The key is in place here, so encryption works and only the writing fails. That gives a different
// code, with the path of the target.
TEST_F(SettingsTest, AFailedWriteIsReported) {
    EXPECT_EQ(ThrownBy([] { SaveEncryptedFile("no-such-folder/QNSYSCFG.XML", "<stream/>"); }),
              "ex:ED10402 " + sysData_.File("no-such-folder/QNSYSCFG.XML"));
}

// Checks the text form host:port;user;password; in both directions.
TEST(ProxyText, ReadAndWritten) {
    struct Case {
        const char* text;
        std::vector<std::pair<const char*, const char*>> fields;
    };
    const Case cases[] = {
        {"10.0.0.1:8080;;;",
         {{"ProxyIp", "10.0.0.1"}, {"ProxyPort", "8080"}, {"ProxyUser", ""}, {"ProxyPassword", ""}}},
        {"10.0.0.1:8080;u;secret;",
         {{"ProxyIp", "10.0.0.1"}, {"ProxyPort", "8080"}, {"ProxyUser", "u"}, {"ProxyPassword", "secret"}}},
        {"10.0.0.1:8080;", {{"ProxyIp", "10.0.0.1"}, {"ProxyPort", "8080"}}},
        {"10.0.0.1:8080", {{"ProxyIp", "10.0.0.1"}}},
        {":8080;a;b;", {}},
        {"NONE", {}},
        {"", {}},
        // Without the closing ";" the password loses its last character.
        {"h:1;u;secret", {{"ProxyIp", "h"}, {"ProxyPort", "1"}, {"ProxyUser", "u"}, {"ProxyPassword", "secre"}}},
        {"h:1;u;", {{"ProxyIp", "h"}, {"ProxyPort", "1"}, {"ProxyUser", "u"}, {"ProxyPassword", ""}}},
    };
    for (const Case& c : cases) {
        ebank::Row expected;
        for (const auto& [name, value] : c.fields) expected.SetField(ebank::Field(name, value));
        EXPECT_EQ(ProxyFromString(c.text).ToString(), expected.ToString()) << c.text;
    }

    ebank::Row row;
    row.SetField(ebank::Field("ProxyIp", "10.0.0.1"));
    row.SetField(ebank::Field("ProxyPort", "8080"));
    // Absent user and password are written as empty parts, so the number of separators stays the
    // same.
    EXPECT_EQ(ProxyToString(row), "10.0.0.1:8080;;;");
    row.SetField(ebank::Field("ProxyUser", "u"));
    row.SetField(ebank::Field("ProxyPassword", "p"));
    // Writing and reading back must give the same row, which needs the closing ";" that
    // ProxyToString puts after the password.
    EXPECT_EQ(ProxyFromString(ProxyToString(row)).ToString(), row.ToString());
}

// A message without an action is no failure and gives an empty text; a text that isn't a message
// throws.
TEST(MessageAction, OfAMessageOrAFailure) {
    EXPECT_EQ(GetMessageAction("<stream><action>QNQRYBAL</action></stream>"), "QNQRYBAL");
    EXPECT_EQ(GetMessageAction("<stream><acctNo>1</acctNo></stream>"), "");
    EXPECT_EQ(ThrownBy([] { GetMessageAction("no message"); }), "ex:ET10016");
}

// Only the first initialisation on a thread returns true, but each call needs its own ComUninit,
// also one that returned false. After two calls and two releases the thread is back at the start,
// so the third call reports true again.
TEST(ComPairing, FirstInitialisationOfAThreadIsReported) {
    EXPECT_TRUE(ComInit(false));
    EXPECT_FALSE(ComInit(true));
    ComUninit();
    ComUninit();
    EXPECT_TRUE(ComInit(false));
    ComUninit();
}

}  // namespace
