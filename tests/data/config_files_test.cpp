// The plain configuration sources of data/ read as the system reads them and
// hold every section and key the system looks up.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "ebank/ebstream.h"
#include "ebank/ini.h"
#include "ebank/iniplus.h"
#include "kavrobank/sm_algorithms.h"

namespace {

// The trailing slash lets ReadData append a relative name such as SysData/SYSCONFIG.XML as it is.
const std::string kData = std::string(QN_SOURCE_DIR) + "/data/";

// Binary mode keeps the bytes and line ends as stored. A file that cannot be opened gives an empty
// string and no failure here, so a wrong name only shows in what the caller then checks.
std::string ReadData(const std::string& name) {
    std::ifstream in(kData + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The whole text must match: "-5" and "30" pass, while "30s", "+5" and " 5" do not. The number of
// digits is not limited, so a pass does not mean that the value fits an int.
bool IsNumber(const std::string& text) { return !text.empty() && std::regex_match(text, std::regex("-?[0-9]+")); }

// The check is EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value. After a failed decoding the caller still goes on with whatever is in out.
std::string Base64Decoded(const std::string& text) {
    std::string out;
    EXPECT_TRUE(kavro::Base64Decode(text, out)) << text;
    return out;
}

struct Key {
    const char* section;
    const char* key;
};

TEST(ConfigFiles, SystemConfigurationHoldsEveryKeyTheSystemReads) {
    const ebank::Ini config(ReadData("SysData/SYSCONFIG.XML"));
    const Key keys[] = {
        {"APPLICATION.LANG", "Language"},       {"APPLICATION.PROXY", "Proxy"},
        {"APPLICATION.COMM", "HOST0"},          {"APPLICATION.COMM", "APPSERVER"},
        {"APPLICATION.COMM", "LogFlag"},        {"APPLICATION.COMM", "MinThreadCount"},
        {"Application", "Version"},             {"Application", "InstallPath"},
        {"User", "CertLogin"},                  {"User", "KeepLiveInterval"},
        {"APPLICATION.WEBSITE", "WebHomepage"}, {"APPLICATION.WEBSITE", "WebOnlineSupport"},
        {"APPLICATION.WEBSITE", "SupportMail"}, {"APPLICATION.FONT", "Size"},
        {"APPLICATION.FONT", "Name"},           {"APPLICATION.FONT", "Color"},
        {"APPLICATION.STYLE", "Style"},         {"APPLICATION.OPERATOR", "ImeName"},
        {"APPLICATION.OPERATOR", "ControlWithImeName"}, {"APPLICATION.OPERATOR", "SimulateTab"},
        {"Check", "RegularExpression"},
    };
    // The message names the section and key, so one run lists every missing pair instead of
    // stopping at the first.
    for (const Key& k : keys) {
        EXPECT_TRUE(config.GetSection(k.section).HasField(k.key)) << k.section << " / " << k.key;
    }
    // These two sections only have to exist; no key in them is checked.
    for (const char* section : {"CONTROL.UPDOWN", "CONTROL.RETURN"}) {
        EXPECT_NE(config.FindSection(section), config.SectionsEnd()) << section;
    }

    const std::set<std::string> languages = {"Simplified Chinese", "Traditional Chinese", "English"};
    // A set's count is 0 or 1, so this demands one of the three names exactly, including case and
    // blanks.
    EXPECT_EQ(languages.count(config.GetField("APPLICATION.LANG", "Language").GetValue()), 1u);
    // Only these three values must be numeric; most other keys of the table are checked for
    // presence alone.
    for (const Key& k : {Key{"APPLICATION.COMM", "MinThreadCount"}, Key{"User", "KeepLiveInterval"},
                         Key{"APPLICATION.FONT", "Size"}}) {
        EXPECT_TRUE(IsNumber(config.GetField(k.section, k.key).GetValue())) << k.key;
    }
    EXPECT_TRUE(std::regex_match(config.GetField("APPLICATION.COMM", "HOST0").GetValue(),
                                 std::regex("127\\.0\\.0\\.1:[0-9]+")));
}

TEST(ConfigFiles, PasswordPatternDecodesToAWorkingExpression) {
    const ebank::Ini config(ReadData("SysData/SYSCONFIG.XML"));
    // The expression is stored as Base64 text, so it has to be decoded before it can be compiled.
    const std::string pattern = Base64Decoded(config.GetField("Check", "RegularExpression").GetValue());
    // The constructor throws std::regex_error on a malformed pattern, which gtest reports as a
    // failure of this test.
    const std::regex complexity(pattern, std::regex::ECMAScript);
    // regex_search accepts a match anywhere in the text, so any demand on the whole password must
    // come from anchors in the pattern. Letters with digits must pass; letters alone or digits
    // alone must not.
    EXPECT_TRUE(std::regex_search("abc123", complexity)) << pattern;
    EXPECT_FALSE(std::regex_search("abcdef", complexity)) << pattern;
    EXPECT_FALSE(std::regex_search("123456", complexity)) << pattern;
}

TEST(ConfigFiles, SkinOfTheConfiguredStyleIsNamed) {
    const ebank::Ini config(ReadData("SysData/SYSCONFIG.XML"));
    const ebank::Ini pattern(ReadData("SysProp/PATTERN.XML"));
    std::string style = config.GetField("APPLICATION.STYLE", "Style").GetValue();
    // An empty style stands for SK00, so the look-up below then asks for "SK00_FileName".
    if (style.empty()) style = "SK00";
    EXPECT_FALSE(pattern.GetField("PATTERN.STYLES", style + "_FileName").GetValue().empty()) << style;
}

TEST(ConfigFiles, FrequencyLimitsForEveryClass) {
    const ebank::Ini limits(ReadData("SysProp/TRANSFRQ.XML"));
    for (const char* transClass : {"PAYMENT", "QUERY", "ASTRICT"}) {
        for (const char* key : {"cycle", "max", "interval"}) {
            // IsNumber refuses an empty text, so an empty limit fails just as a non-numeric one
            // does.
            EXPECT_TRUE(IsNumber(limits.GetField(transClass, key).GetValue())) << transClass << " / " << key;
        }
    }
}

// The company's own reference is optional in both payments, checked for its
// characters, and the one field of the payment query.
TEST(ConfigFiles, PaymentsTakeAnOptionalCheckedClientRef) {
    const ebank::Iniplus rules(ReadData("SysProp/TRANSCFG.XML"));
    const struct {
        const char* action;
        const char* notNull;
    } cases[] = {{"QNPAYMNT", "false"}, {"QNBATPAY", "false"}, {"QNQRYPAY", "true"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        const ebank::IniplusSection* section = nullptr;
        for (auto it = rules.SectionsBegin(); it != rules.SectionsEnd(); ++it)
            if (it->first == c.action) section = &it->second;
        ASSERT_NE(section, nullptr);
        int found = 0;
        for (std::size_t i = 0; i < section->GetRowCount(); ++i) {
            const ebank::Row& rule = section->GetRowRefConst(i);
            if (rule.GetField("name").GetValue() != "clientRef") continue;
            ++found;
            EXPECT_EQ(rule.GetField("notNull").GetValue(), c.notNull);
            EXPECT_EQ(rule.GetField("inList").GetValue(), "false");
            EXPECT_EQ(rule.GetField("maxLength").GetValue(), "32");
            EXPECT_EQ(rule.GetField("funcID").GetValue(), "4");
        }
        EXPECT_EQ(found, 1);
    }
}

TEST(ConfigFiles, EveryActionHasOneClassAndItsFieldRules) {
    const ebank::Iniplus rules(ReadData("SysProp/TRANSCFG.XML"));
    std::map<std::string, const ebank::IniplusSection*> sections;
    for (auto it = rules.SectionsBegin(); it != rules.SectionsEnd(); ++it) sections[it->first] = &it->second;

    const char* const actions[] = {"QNUSRLGN", "QNLOGOUT", "QNLOGSTA", "QNCHGPWD",
                                   "QNQRYBAL", "QNQRYDTL", "QNQRYPAY", "QNPAYMNT", "QNBATPAY"};
    std::map<std::string, int> classCount;
    for (const char* transClass : {"ASTRICT", "PAYMENT", "QUERY"}) {
        ASSERT_EQ(sections.count(transClass), 1u) << transClass;
        const ebank::IniplusSection& members = *sections[transClass];
        for (std::size_t i = 0; i < members.GetRowCount(); ++i) {
            ++classCount[members.GetRowRefConst(i).GetField("action").GetValue()];
        }
    }
    for (const char* action : actions) {
        EXPECT_EQ(classCount[action], 1) << action;
        ASSERT_EQ(sections.count(action), 1u) << action;
        const ebank::IniplusSection& ruleRows = *sections[action];
        EXPECT_GT(ruleRows.GetRowCount(), 0u) << action;
        for (std::size_t i = 0; i < ruleRows.GetRowCount(); ++i) {
            const ebank::Row& rule = ruleRows.GetRowRefConst(i);
            for (const char* field : {"name", "notNull", "inList", "listName", "maxLength", "funcID"}) {
                EXPECT_TRUE(rule.HasField(field)) << action << " row " << i << " lacks " << field;
            }
            EXPECT_TRUE(IsNumber(rule.GetField("maxLength").GetValue())) << action << " row " << i;
            if (rule.GetField("inList").GetValue() == "true") {
                EXPECT_FALSE(rule.GetField("listName").GetValue().empty()) << action << " row " << i;
            }
        }
    }
}

TEST(ConfigFiles, MainProgramSettingsPointAtTheConfiguredBank) {
    const ebank::Ini config(ReadData("SysData/SYSCONFIG.XML"));
    const ebank::EBStream settings(ReadData("SysData/QNSYSCFG.XML"));
    EXPECT_EQ(settings.GetValue("Version"), "3");
    EXPECT_TRUE(IsNumber(settings.GetValue("ListionPort")));
    for (const char* field : {"ListionPtcl", "KeyFile", "CrtFile", "EnableWhiteList", "DetailVersion", "LogFlag",
                              "LastUserName"}) {
        // Only the field's presence counts here, so an empty value passes.
        EXPECT_EQ(settings.GetFields().count(field), 1u) << field;
    }
    const ebank::List& servers = settings.GetList("Server");
    // Stops the test before row 0 of an empty list is read.
    ASSERT_GT(servers.GetRowCount(), 0u);
    // Both files must give the same host and port text, so a change of HOST0 has to be made in
    // QNSYSCFG.XML too.
    EXPECT_EQ(servers.GetRowRefConst(0).GetField("Host").GetValue(),
              config.GetField("APPLICATION.COMM", "HOST0").GetValue());
    EXPECT_TRUE(servers.GetRowRefConst(0).HasField("ServerName"));
    EXPECT_TRUE(servers.GetRowRefConst(0).HasField("LogFlag"));
    const ebank::List& whiteList = settings.GetList("WhiteList");
    ASSERT_GT(whiteList.GetRowCount(), 0u);
    EXPECT_EQ(whiteList.GetRowRefConst(0).GetField("ip").GetValue(), "127.0.0.1");
}

}  // namespace
