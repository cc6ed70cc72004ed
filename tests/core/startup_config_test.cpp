// Configuration get and set, and the language code, on a started test tree.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "core/Qnconfig.h"
#include "ebank/ebstream.h"
#include "ebank/ini.h"
#include "tests/components/component_test_support.h"
#include "tests/core/startup_test_support.h"

namespace {

using startup_test::StagedTree;

// Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. After a
// failed load the tree is still returned, so the caller's own checks fail too.
std::unique_ptr<StagedTree> Started(const std::string& language = "English") {
    auto tree = StagedTree::Complete(language);
    EXPECT_TRUE(tree->Run("LoadAll").ok);
    return tree;
}

std::string Request(const std::vector<std::pair<std::string, std::string>>& fields) {
    ebank::EBStream request;
    for (const auto& [name, value] : fields) request.SetField(name, value);
    return request.ToString();
}

// Asks the tree anew on each call, so a result taken before a change does not show that change.
ebank::EBStream Shown(StagedTree& tree) { return ebank::EBStream(tree.Call("GetConfig")); }

// Goes to the store directly and so also reaches keys GetConfig does not show, such as
// "MinThreadCount".
std::string StoredValue(StagedTree& tree, const std::string& section, const std::string& key) {
    return tree.Store().GetIniValue("SYSCONFIG_DATA", section, key);
}

TEST(Config, ShowsTheSixSettings) {
    auto tree = Started();
    const ebank::EBStream shown = Shown(*tree);
    EXPECT_EQ(shown.GetFields().size(), 6u);
    EXPECT_EQ(shown.GetValue("Language"), "English");
    EXPECT_EQ(shown.GetValue("HOST0"), "127.0.0.1");
    EXPECT_EQ(shown.GetValue("APPSERVER"), "https://127.0.0.1:8443");
    EXPECT_EQ(shown.GetValue("CertLogin"), "1");
    EXPECT_EQ(shown.GetValue("LogFlag"), "N");
    EXPECT_TRUE(shown.GetFields().count("Proxy"));
}

TEST(Config, AbsentKeysAreShownUnderTheirOwnNames) {
    auto tree = StagedTree::Complete();
    // No section "User", no "Proxy", "APPSERVER" or "LogFlag".
    const ebank::Ini config = startup_test::MakeIni(
        {{"APPLICATION.LANG", "Language", "English"}, {"APPLICATION.COMM", "HOST0", "127.0.0.1"}});
    // Has to replace the file before LoadAll, which is when the configuration is read into the
    // store.
    tree->PutEncrypted("SysData/SYSCONFIG.XML", config.ToString());
    ASSERT_TRUE(tree->Run("LoadAll").ok);

    const ebank::MapField fields = Shown(*tree).GetFields();
    std::vector<std::string> names;
    for (const auto& [name, field] : fields) names.push_back(name);
    // The map iterates in byte order of its names, so the expected list is sorted that way.
    // "CertLogin", whose whole section is absent, must look the same as a single absent key: the
    // name is there and the value is empty.
    EXPECT_EQ(names, (std::vector<std::string>{"APPSERVER", "CertLogin", "HOST0", "Language", "LogFlag", "Proxy"}));
    EXPECT_EQ(fields.at("CertLogin").GetValue(), "");
    EXPECT_EQ(fields.at("Proxy").GetValue(), "");
}

TEST(Config, AppliedSettingsReachTheStoreAndTheEncryptedFile) {
    auto tree = Started();
    const std::string request = Request({{"Language", "Simplified Chinese"},
                                         {"Proxy", "1;proxy.example;8080;user;secret"},
                                         {"HOST0", "10.0.0.1"},
                                         {"APPSERVER", "https://10.0.0.1:443"},
                                         {"LogFlag", "Y"}});
    // An empty answer means success; a failure comes back as "!" followed by its codes.
    ASSERT_EQ(tree->Call("ApplyConfig", request), "");

    const ebank::EBStream shown = Shown(*tree);
    EXPECT_EQ(shown.GetValue("Language"), "Simplified Chinese");
    EXPECT_EQ(shown.GetValue("Proxy"), "1;proxy.example;8080;user;secret");
    EXPECT_EQ(shown.GetValue("HOST0"), "10.0.0.1");
    EXPECT_EQ(shown.GetValue("APPSERVER"), "https://10.0.0.1:443");
    EXPECT_EQ(shown.GetValue("LogFlag"), "Y");
    // The code follows the new language at once, without another LoadAll.
    EXPECT_EQ(tree->Call("LanguageCode"), "GBK");

    const std::string saved = tree->Decrypted("SysData/SYSCONFIG.XML");
    // The language also decides the encoding declared in the saved file: "Simplified Chinese"
    // gives GBK.
    EXPECT_NE(saved.find("encoding=\"GBK\""), std::string::npos) << saved;
    const ebank::Ini file(saved);
    EXPECT_EQ(file.GetField("APPLICATION.COMM", "LogFlag").GetValue(), "Y");
    EXPECT_EQ(file.GetField("APPLICATION.LANG", "Language").GetValue(), "Simplified Chinese");
    // Keys the request did not name are kept.
    EXPECT_EQ(file.GetField("APPLICATION.COMM", "MinThreadCount").GetValue(), "2");

    // The saved file starts the next tree as it was left.
    StagedTree next;
    next.PutComponents();
    next.PutPassword();
    next.PutConfigurationFiles();
    // Written after the standard configuration files, so that the saved text is the one LoadAll
    // reads.
    next.PutEncrypted("SysData/SYSCONFIG.XML", saved);
    ASSERT_TRUE(next.Run("LoadAll").ok);
    EXPECT_EQ(Shown(next).GetValue("HOST0"), "10.0.0.1");
}

TEST(Config, RefusedKeysChangeNothing) {
    // Names match exactly, so "language" and "Host0" are refused although "Language" and "HOST0"
    // are accepted. "CertLogin" is shown by GetConfig but cannot be set, and the empty key sends
    // "=changed".
    for (const char* key : {"CertLogin", "action", "language", "Host0", "MinThreadCount", ""}) {
        // A fresh tree for each key keeps a change let through by one key from being blamed on the
        // next.
        auto tree = Started();
        EXPECT_EQ(tree->Call("SetConfigItem", std::string(key) + "=changed"), "!ED11404") << key;
        EXPECT_EQ(StoredValue(*tree, "User", "CertLogin"), "1");
        EXPECT_EQ(StoredValue(*tree, "APPLICATION.COMM", "MinThreadCount"), "2");
    }
}

TEST(Config, TheFirstRefusedFieldStopsTheRequestBeforeTheFileIsWritten) {
    auto tree = Started();
    const std::string before = tree->Decrypted("SysData/SYSCONFIG.XML");
    // Fields apply in byte order of their names: "APPSERVER" and "Language" come before "action".
    const std::string request =
        Request({{"action", "x"}, {"Language", "Traditional Chinese"}, {"APPSERVER", "https://10.0.0.2"}});
    // Capitals sort before small letters ('A' is 65, 'L' 76, 'a' 97), so two fields are already
    // applied when "action" is refused.
    EXPECT_EQ(tree->Call("ApplyConfig", request), "!ED11404");
    // Nothing is rolled back: the store holds both new values while the file still has the old
    // text, because the file is written only after every field was accepted.
    EXPECT_EQ(StoredValue(*tree, "APPLICATION.COMM", "APPSERVER"), "https://10.0.0.2");
    EXPECT_EQ(StoredValue(*tree, "APPLICATION.LANG", "Language"), "Traditional Chinese");
    EXPECT_EQ(tree->Decrypted("SysData/SYSCONFIG.XML"), before);
}

TEST(Config, AFailedSaveIsReportedWithItsCode) {
    struct Case {
        const char* name;
        void (*spoil)(StagedTree&);
        const char* thrown;
    };
    // The codes are listed from the inner failure to the outer one. A password that cannot be read
    // adds ED12066 before the save's own ED11405; a target that cannot be replaced gives ED11405
    // alone.
    const Case cases[] = {
        // A folder in the file's place: the encrypted file cannot replace it.
        {"file is a folder",
         [](StagedTree& tree) {
             tree.Remove("SysData/SYSCONFIG.XML");
             // The child folder "keep" makes the folder non-empty, so it cannot be removed the way
             // an empty one could.
             std::filesystem::create_directories(tree.Root() + "SysData/SYSCONFIG.XML/keep");
         },
         "!ED11405"},
        {"password gone", [](StagedTree& tree) { tree.Remove("SysData/qn.key"); }, "!ED12066|ED11405"},
        {"password file is a folder",
         [](StagedTree& tree) {
             tree.Remove("SysData/qn.key");
             std::filesystem::create_directories(tree.Root() + "SysData/qn.key/keep");
         },
         "!ED12066|ED11405"},
    };
    for (const Case& c : cases) {
        auto tree = Started();
        // Spoiled only after the start, which needs these files itself. That a missing key file
        // still matters shows that saving reads the password again instead of keeping it from the
        // start.
        c.spoil(*tree);
        EXPECT_EQ(tree->Call("ApplyConfig", Request({{"LogFlag", "Y"}})), c.thrown) << c.name;
        // Saving alone gives the same codes, so ApplyConfig adds none of its own.
        EXPECT_EQ(tree->Call("SaveSysConfig"), c.thrown) << c.name;
        // The store keeps the change; only the file lost it.
        EXPECT_EQ(StoredValue(*tree, "APPLICATION.COMM", "LogFlag"), "Y") << c.name;
    }
}

TEST(Config, LanguageCodeMapsTheThreeNamesExactly) {
    auto tree = Started();
    // A name that is not matched exactly is returned unchanged, be it " English" with its leading
    // blank, the lower-case "english" or the empty text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Simplified Chinese", "GBK"}, {"Traditional Chinese", "BIG5"}, {"English", "ENG"},
        {" English", " English"},      {"english", "english"},          {"Deutsch", "Deutsch"},
        {"", ""},
    };
    for (const auto& [language, code] : cases) {
        // Stops on a refused set; otherwise the next line would test the language left by the case
        // before.
        ASSERT_EQ(tree->Call("SetConfigItem", "Language=" + language), "");
        EXPECT_EQ(tree->Call("LanguageCode"), code) << '"' << language << '"';
    }
}

// The error table holds the texts of the configured language.
TEST(Config, ErrorTextsFollowTheConfiguredLanguage) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Simplified Chinese", "简体 ED12050"},
        {"Traditional Chinese", "繁體 ED12050"},
        {"English", "text of ED12050"},
        {"Klingon", ""},  // a language without texts stores its codes with empty texts
    };
    for (const auto& [language, text] : cases) {
        // The texts are chosen while loading, so each language needs a start of its own.
        auto tree = Started(language);
        EXPECT_EQ(tree->Store().GetIniValue("ERROR_DATA", "ED12", "ED12050"), text) << language;
    }
    // An empty language is not handled like an unknown one: LoadAll ends with an exception instead
    // of storing empty texts.
    auto empty = StagedTree::Complete("");
    EXPECT_EQ(empty->Run("LoadAll").thrown, "ET10080");
}

TEST(ConfigPassword, IsTheFirstLineOfTheKeyFile) {
    const componenttest::TempFolder temp;  // removed also when a check throws
    const std::filesystem::path& folder = temp.Path();
    const std::string sysData = folder.string() + "/";
    const std::vector<std::tuple<const char*, bool, const char*>> cases = {
        {"Qn7tEst-passWord-20c\n", true, "Qn7tEst-passWord-20c"},
        {"Qn7tEst-passWord-20c\r\nsecond line", true, "Qn7tEst-passWord-20c"},
        {"no line break", true, "no line break"},
        {"\nafter an empty line", false, ""},
        {"", false, ""},
    };
    for (const auto& [content, readable, password] : cases) {
        // Opening the stream truncates the file, so no case sees the content of the one before.
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before it is read.
        std::ofstream(folder / "qn.key", std::ios::binary) << content;
        std::string read;
        // The password ends before the first line break, and "\r\n" is dropped as a whole. An
        // empty first line counts as no password even when text follows it.
        EXPECT_EQ(ReadConfigPassword(sysData, read), readable) << content;
        EXPECT_EQ(read, password) << content;
    }
    // A line longer than any password file holds is no password.
    std::ofstream(folder / "qn.key", std::ios::binary) << std::string(5000, 'p');
    std::string read;
    EXPECT_FALSE(ReadConfigPassword(sysData, read));
    // Gives the case of a missing file and also clears the name, since create_directories fails
    // where a plain file is in the way.
    std::filesystem::remove(folder / "qn.key");
    EXPECT_FALSE(ReadConfigPassword(sysData, read));
    // Present but unreadable: refused, never thrown.
    std::filesystem::create_directories(folder / "qn.key" / "keep");
    EXPECT_FALSE(ReadConfigPassword(sysData, read));
    EXPECT_EQ(read, "");
}

}  // namespace
