// The start-up loader against staged test trees: a complete tree, every
// library failure, every file failure and the order of the file codes.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/core/startup_test_support.h"

namespace {

using startup_test::Components;
using startup_test::ErrorTextOf;
using startup_test::LoaderResult;
using startup_test::Read;
using startup_test::StagedTree;
namespace copies = startup_test::copies;

// Each of these texts ends in a blank because the path follows it directly. They serve the
// libraries up to the error library and the files in SysData; later failures take their text from
// the error table.
constexpr const char* kNotFound = "Fatal error: file is not found. ";
constexpr const char* kLoadFailed = "Fatal error: load dll failed. ";
constexpr const char* kInitFailed = "Fatal error: Init dll failed. ";
constexpr const char* kNotDecrypted = "Fatal error: file cannot be decrypted. ";
constexpr const char* kNoPassword = "Fatal error: password file cannot be read. ";

// Read turns a failed lookup into a text starting with "!", so a missing entry fails a comparison
// instead of ending the test with an exception.
std::string IniValue(StagedTree& tree, const std::string& ini, const std::string& section, const std::string& key) {
    return Read([&] { return tree.Store().GetIniValue(ini, section, key); });
}

// The action of the first row of the stored rule class "QUERY".
std::string FirstQueryAction(StagedTree& tree) {
    // The whole chain runs inside Read, so a failure at the list, the row or the field is caught
    // in the same way.
    return Read([&] {
        return tree.Store().GetIniplusList("TRANSCFG", "QUERY").GetRow(0).GetField("action").GetValue();
    });
}

std::string EnvironmentField(StagedTree& tree, const std::string& field) {
    return Read([&] { return tree.Store().GetField("ENVIRONMENT", field).GetValue(); });
}

TEST(StartupLoader, LoadsACompleteTreeAndUnloadsItsWrappers) {
    auto tree = StagedTree::Complete();
    const LoaderResult result = tree->Run("LoadAll");
    ASSERT_EQ(result.thrown, "");
    EXPECT_TRUE(result.returned);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.code, "");
    EXPECT_EQ(result.message, "");
    // One digit for each entry of Components(), in that order, 1 while its wrapper exists.
    EXPECT_EQ(tree->Call("Wrappers"), "1111111");

    for (const auto& component : Components()) {
        // Relies on a second load of the same path returning the handle already held, as dlopen
        // does.
        EXPECT_EQ(tree->Store().GetHandle(component.handleKey), platform::LoadModule(tree->Bin() + component.fileName))
            << component.handleKey;
    }
    EXPECT_EQ(EnvironmentField(*tree, "ENV.MAINDIR"), tree->Bin());
    // Compared as text: the loader appends "/../" to the Bin folder and does not normalise the
    // result, so an equivalent shorter path would fail here.
    EXPECT_EQ(EnvironmentField(*tree, "ENV.SYSDATA"), tree->Bin() + "/../SysData/");
    EXPECT_EQ(EnvironmentField(*tree, "ENV.SYSPROP"), tree->Bin() + "/../SysProp/");
    EXPECT_EQ(tree->Call("LogFolder"), tree->Bin() + "/../log/");
    EXPECT_TRUE(std::filesystem::is_directory(tree->Root() + "log"));

    EXPECT_EQ(IniValue(*tree, "SYSCONFIG_DATA", "APPLICATION.COMM", "APPSERVER"), "https://127.0.0.1:8443");
    EXPECT_EQ(IniValue(*tree, "ERROR_DATA", "ED12", "ED12050"), ErrorTextOf("ED12050"));
    EXPECT_EQ(IniValue(*tree, "ERROR_DATA", "AAAA", "AAAAAAA"), ErrorTextOf("AAAAAAA"));
    EXPECT_EQ(IniValue(*tree, "LANGUAGE_DATA", "UI12430", "ENG"), "OK");
    EXPECT_EQ(IniValue(*tree, "TRANSFRQ", "PAYMENT", "cycle"), "60");
    EXPECT_EQ(FirstQueryAction(*tree), "QNQRYBAL");
    EXPECT_EQ(Read([&] { return tree->Store().GetField("ED_BASE", "QN_LOGIN_STATUS").GetValue(); }), "0");
    // The pool restarts every class; "30s" reads as 30, an absent section as zeros.
    EXPECT_EQ(tree->Call("Pool", "PAYMENT"), "0 60 5 2 same");
    // The second number is the cycle: 60 for PAYMENT as in TRANSFRQ above, 30 here from "30s".
    EXPECT_EQ(tree->Call("Pool", "QUERY"), "0 30 10 -1 same");
    EXPECT_EQ(tree->Call("Pool", "ASTRICT"), "0 0 0 0 same");
    // The components answer from what the loader stored.
    EXPECT_EQ(tree->Call("Translate", "UI12430"), "OK");
    EXPECT_EQ(tree->Call("ErrorText", "ED12050"), "ED12050: " + ErrorTextOf("ED12050"));

    const LoaderResult unloaded = tree->Run("UnloadAll");
    EXPECT_TRUE(unloaded.returned && unloaded.ok);
    // Unloading reports success as "AAAAAAA" and "OK", whereas a successful LoadAll leaves code
    // and message empty. A caller cannot test both with the same comparison.
    EXPECT_EQ(unloaded.code, "AAAAAAA");
    EXPECT_EQ(unloaded.message, "OK");
    EXPECT_EQ(tree->Call("Wrappers"), "0100000") << "only the token wrapper stays";
}

// The configuration the build staged for the installation, with every component.
TEST(StartupLoader, TheInstallationsOwnFilesLoadCompletely) {
    // Starts from an empty tree rather than Complete(), so a file lacking in the staged
    // configuration is not covered up by a test file.
    StagedTree tree;
    tree.PutComponents();
    tree.PutStagedConfiguration();
    const LoaderResult result = tree.Run("LoadAll");
    ASSERT_EQ(result.thrown, "");
    EXPECT_TRUE(result.ok) << result.code << " " << result.message;
    EXPECT_EQ(result.code, "");
    EXPECT_EQ(tree.Call("Wrappers"), "1111111");
    EXPECT_EQ(tree.Call("LanguageCode"), "GBK");
    // Every code of the loader has a text in the installation's error table.
    for (const char* code : {"ED12035", "ED12044", "ED12050", "ED12056", "ED12061", "ED12064", "ED12066", "ED11405"}) {
        // The section is the first four characters of the code: "ED12035" is looked up under
        // "ED12".
        EXPECT_NE(IniValue(tree, "ERROR_DATA", std::string(code).substr(0, 4), code), "") << code;
    }
    EXPECT_EQ(Read([&] { return tree.Store().GetField("ED_BASE", "QN_LOGIN_STATUS").GetValue(); }), "0");
    // Only the closing word is checked, because the numbers before it depend on the installation's
    // own limits.
    EXPECT_NE(tree.Call("Pool", "PAYMENT").find("same"), std::string::npos);
}

// One way a library fails its loader.
struct LibraryCase {
    // Becomes part of the gtest test name, so it may hold only letters and digits and must be
    // unique within its matrix.
    const char* name;
    std::size_t library;  // index in Components(): the loaders before it succeed
    // Receives the file name from the test, so one function can spoil whichever library the index
    // selects.
    std::function<void(StagedTree&, const std::string& fileName)> spoil;
    const char* code;
    // The fixed text before the library's path, or "" for the error text of the code.
    const char* fixedText;
    const char* wrappers;  // after the failure
    const char* message = nullptr;  // a message of its own, when neither of the above
};

void Absent(StagedTree& tree, const std::string& fileName) { tree.Remove("Bin/" + fileName); }
void NotLoadable(StagedTree& tree, const std::string& fileName) { tree.PutNotLoadable(fileName); }
// The lambda keeps only the pointer, so the text must outlive the case; the constants in copies
// do.
auto CopyOf(const char* built) {
    return [built](StagedTree& tree, const std::string& fileName) { tree.PutModule(fileName, built); };
}

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LibraryCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const LibraryCase& c, std::ostream* out) { *out << c.name; }

class LibraryFailure : public testing::TestWithParam<LibraryCase> {};

TEST_P(LibraryFailure, StopsTheStartUpWithItsCode) {
    const LibraryCase& c = GetParam();
    auto tree = StagedTree::Complete();
    const std::string fileName = Components()[c.library].fileName;
    c.spoil(*tree, fileName);

    const LoaderResult result = tree->Run("LoadAll");
    ASSERT_EQ(result.thrown, "");
    // A stopped start is reported and not thrown: thrown stays empty while returned and ok are
    // both false.
    EXPECT_FALSE(result.returned);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.code, c.code);
    // A message of its own comes first, then the fixed text with the library's path, then the
    // error table's text. SafeComAbsent has neither of the first two and expects "ED12050: "
    // followed by that text.
    const std::string expected = c.message != nullptr      ? std::string(c.message)
                                 : *c.fixedText != '\0' ? c.fixedText + tree->Bin() + fileName
                                                        : c.code + std::string(": ") + ErrorTextOf(c.code);
    EXPECT_EQ(result.message, expected);
    EXPECT_EQ(tree->Call("Wrappers"), c.wrappers);

    if (c.library == 0) return;  // no store to look into
    for (std::size_t i = 0; i < Components().size(); ++i) {
        const bool registered = tree->Store().GetHandle(Components()[i].handleKey) != nullptr;
        // A handle is registered only once its library has loaded completely. With library 3
        // failing, handles 0 to 2 are set and 3 to 6 are null, even where the failing library
        // already has a wrapper, as in TranslateMissingOrdinal.
        EXPECT_EQ(registered, i < c.library) << Components()[i].handleKey;
    }
}

// The wrapper digits show where each loader creates its wrapper. With an ordinal missing, the
// store, translate and error libraries already count their own ("1111000" for index 3), while
// crypt and SafeCom do not ("1100000" for index 2). ED12058 stands both for an absent Ekavro
// library and for an error library that fails to initialise, so the message is needed to tell
// these apart.
INSTANTIATE_TEST_SUITE_P(
    Matrix, LibraryFailure,
    testing::Values(
        LibraryCase{"PubInfoAbsent", 0, Absent, "ED12035", kNotFound, "0000000"},
        LibraryCase{"PubInfoNotLoadable", 0, NotLoadable, "ED12036", kLoadFailed, "0000000"},
        // The store wrapper stays, unbound.
        LibraryCase{"PubInfoMissingOrdinal", 0, CopyOf(copies::kPubInfoMissingOrdinal), "ED12037", kInitFailed,
                    "1000000"},
        LibraryCase{"EkavroAbsent", 1, Absent, "ED12058", kNotFound, "1000000"},
        LibraryCase{"EkavroNotLoadable", 1, NotLoadable, "ED12059", kLoadFailed, "1000000"},
        LibraryCase{"EkavroRefusing", 1, CopyOf(copies::kEkavroRefusing), "ED12060", kInitFailed, "1000000"},
        LibraryCase{"CryptAbsent", 2, Absent, "ED12038", kNotFound, "1100000"},
        LibraryCase{"CryptNotLoadable", 2, NotLoadable, "ED12039", kLoadFailed, "1100000"},
        LibraryCase{"CryptMissingOrdinal", 2, CopyOf(copies::kCryptMissingOrdinal), "ED12040", kInitFailed,
                    "1100000"},
        LibraryCase{"TranslateAbsent", 3, Absent, "ED12047", kNotFound, "1110000"},
        LibraryCase{"TranslateNotLoadable", 3, NotLoadable, "ED12048", kLoadFailed, "1110000"},
        LibraryCase{"TranslateMissingOrdinal", 3, CopyOf(copies::kTranslateMissingOrdinal), "ED12049", kInitFailed,
                    "1111000"},
        LibraryCase{"ErrorAbsent", 4, Absent, "ED12045", kNotFound, "1111000"},
        LibraryCase{"ErrorNotLoadable", 4, NotLoadable, "ED12046", kLoadFailed, "1111000"},
        // Without the lookup entry points the message falls back to the fixed one.
        LibraryCase{"ErrorMissingOrdinal", 4, CopyOf(copies::kErrorMissingOrdinal), "ED12058", kInitFailed,
                    "1111100"},
        // The text is the one the refusing library itself gives.
        LibraryCase{"ErrorRefusing", 4, CopyOf(copies::kErrorRefusing), "ED12058", "", "1111100",
                    "refusing fixture: ED12058 flag 1"},
        LibraryCase{"SafeComAbsent", 5, Absent, "ED12050", "", "1111100"},
        LibraryCase{"SafeComNotLoadable", 5, NotLoadable, "ED12051", "", "1111100"},
        LibraryCase{"SafeComMissingOrdinal", 5, CopyOf(copies::kSafeComMissingOrdinal), "ED12052", "", "1111100"},
        LibraryCase{"SyncParaAbsent", 6, Absent, "ED12053", "", "1111110"},
        LibraryCase{"SyncParaNotLoadable", 6, NotLoadable, "ED12054", "", "1111110"}),
    [](const testing::TestParamInfo<LibraryCase>& info) { return std::string(info.param.name); });

// One way a configuration file fails its loader.
struct FileCase {
    const char* name;
    // Takes no file name, unlike the library cases: each function below carries its own path.
    std::function<void(StagedTree&)> spoil;
    const char* code;
    const char* fixedText;    // before the file's path; "" for the error text of the code
    // Begins with a slash because Bin() ends without one. Empty where the message comes from the
    // error table and names no file.
    const char* path;         // relative to Bin, as the loader names it
    // Read back with GetIni alone, so "TRANSCFG", which is kept as a list per rule class, can be
    // named only under absent.
    std::vector<const char*> stored;  // store entries written before the failure
    std::vector<const char*> absent;  // store entries never written
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

class FileFailure : public testing::TestWithParam<FileCase> {};

TEST_P(FileFailure, StopsTheStartUpWithACodeNamingTheFile) {
    const FileCase& c = GetParam();
    auto tree = StagedTree::Complete();
    c.spoil(*tree);

    const LoaderResult result = tree->Run("LoadAll");
    ASSERT_EQ(result.thrown, "");
    EXPECT_FALSE(result.returned);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.code, c.code);
    const std::string expected = *c.fixedText != '\0' ? c.fixedText + tree->Bin() + c.path
                                                       : c.code + std::string(": ") + ErrorTextOf(c.code);
    EXPECT_EQ(result.message, expected);
    for (const char* entry : c.stored) {
        // A stored entry prints as XML and starts with "<", while a failed read starts with "!",
        // so one character decides.
        EXPECT_EQ(Read([&] { return tree->Store().GetIni(entry).ToString(); }).substr(0, 1), "<") << entry;
    }
    for (const char* entry : c.absent) {
        // The rules must be asked for by class; the other entries are read as a whole.
        const std::string read = std::string(entry) == "TRANSCFG"
                                     ? Read([&] { return tree->Store().GetIniplusList(entry, "QUERY").ToString(); })
                                     : Read([&] { return tree->Store().GetIni(entry).ToString(); });
        EXPECT_EQ(read.substr(0, 1), "!") << entry << " must not be stored";
    }
}

// These paths start at the root of the tree, whereas FileCase::path starts at Bin.
auto Removed(const char* path) {
    return [path](StagedTree& tree) { tree.Remove(path); };
}
auto Damaged(const char* path) {
    return [path](StagedTree& tree) { tree.PutDamaged(path); };
}
// Exists, but reading it fails.
auto FolderInPlaceOf(const char* path) {
    return [path](StagedTree& tree) {
        // The file has to go first, because create_directories cannot make a folder under a name a
        // file holds.
        tree.Remove(path);
        std::filesystem::create_directories(tree.Root() + path + "/keep");
    };
}
auto OtherPassword(const char* path) {
    return [path](StagedTree& tree) {
        // The content is a valid configuration whatever the path, so only the password can make
        // the load fail.
        tree.PutEncrypted(path, startup_test::SysConfig().ToString(), "another password");
    };
}

// The stored and absent lists follow the loading order: configuration, error texts, language
// texts, rules, limits. A failure leaves its own entry and the later ones unwritten; with the
// rules missing, TRANSFRQ is absent too, although its file is intact. The password cases fail
// before even SYSCONFIG_DATA is stored. A missing file and a damaged one have separate codes, for
// instance ED12044 and ED12061 for the configuration.
INSTANTIATE_TEST_SUITE_P(
    Matrix, FileFailure,
    testing::Values(
        FileCase{"SysConfigMissing", Removed("SysData/SYSCONFIG.XML"), "ED12044", kNotFound,
                 "/../SysData/SYSCONFIG.XML", {}, {"SYSCONFIG_DATA", "ERROR_DATA"}},
        FileCase{"ErrorTextsMissing", Removed("SysData/ERRORDATAB.XML"), "ED12042", kNotFound,
                 "/../SysData/ERRORDATAB.XML", {"SYSCONFIG_DATA"}, {"ERROR_DATA", "LANGUAGE_DATA"}},
        FileCase{"LanguageTextsMissing", Removed("SysData/LANGUAGEDATAB.XML"), "ED12043", kNotFound,
                 "/../SysData/LANGUAGEDATAB.XML", {"SYSCONFIG_DATA", "ERROR_DATA"}, {"LANGUAGE_DATA"}},
        FileCase{"SysConfigDamaged", Damaged("SysData/SYSCONFIG.XML"), "ED12061", kNotDecrypted,
                 "/../SysData/SYSCONFIG.XML", {}, {"SYSCONFIG_DATA"}},
        FileCase{"SysConfigOfAnotherPassword", OtherPassword("SysData/SYSCONFIG.XML"), "ED12061", kNotDecrypted,
                 "/../SysData/SYSCONFIG.XML", {}, {"SYSCONFIG_DATA"}},
        // The error texts never receive the configuration's content.
        FileCase{"ErrorTextsDamaged", Damaged("SysData/ERRORDATAB.XML"), "ED12062", kNotDecrypted,
                 "/../SysData/ERRORDATAB.XML", {"SYSCONFIG_DATA"}, {"ERROR_DATA", "LANGUAGE_DATA"}},
        FileCase{"LanguageTextsDamaged", Damaged("SysData/LANGUAGEDATAB.XML"), "ED12063", kNotDecrypted,
                 "/../SysData/LANGUAGEDATAB.XML", {"SYSCONFIG_DATA", "ERROR_DATA"}, {"LANGUAGE_DATA"}},
        FileCase{"PasswordMissing", Removed("SysData/qn.key"), "ED12066", kNoPassword, "/../SysData/qn.key", {},
                 {"SYSCONFIG_DATA"}},
        FileCase{"PasswordIsAFolder", FolderInPlaceOf("SysData/qn.key"), "ED12066", kNoPassword,
                 "/../SysData/qn.key", {}, {"SYSCONFIG_DATA"}},
        FileCase{"RulesMissing", Removed("SysProp/TRANSCFG.XML"), "ED12056", "", "", {"LANGUAGE_DATA"},
                 {"TRANSCFG", "TRANSFRQ"}},
        FileCase{"LimitsMissing", Removed("SysProp/TRANSFRQ.XML"), "ED12057", "", "", {}, {"TRANSFRQ"}},
        // Never an empty stand-in that would switch the rules or limits off.
        FileCase{"RulesDamaged", Damaged("SysProp/TRANSCFG.XML"), "ED12064", "", "", {}, {"TRANSCFG", "TRANSFRQ"}},
        FileCase{"LimitsDamaged", Damaged("SysProp/TRANSFRQ.XML"), "ED12065", "", "", {}, {"TRANSFRQ"}}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST(StartupLoader, RuleFilesStoredBeforeAMissingLimitFileStayWithoutPoolOrLoginRow) {
    auto tree = StagedTree::Complete();
    tree->Remove("SysProp/TRANSFRQ.XML");
    EXPECT_EQ(tree->Run("LoadAll").code, "ED12057");
    EXPECT_EQ(FirstQueryAction(*tree), "QNQRYBAL");
    // Without "same" at the end, unlike ASTRICT after a full start, which reads "0 0 0 0 same": a
    // class the pool never restarted differs from one restarted with zeros.
    EXPECT_EQ(tree->Call("Pool", "PAYMENT"), "0 0 0 0");
    // The login row is written after the limits, so here the lookup itself fails instead of giving
    // "0".
    EXPECT_EQ(Read([&] { return tree->Store().GetField("ED_BASE", "QN_LOGIN_STATUS").GetValue(); }).substr(0, 1), "!");
}

// The files are tested in the order of the steps: the first missing one names the result.
TEST(StartupLoader, MissingFileCodesFollowTheOrderOfTheSteps) {
    // The pair of configuration and key file gives ED12044 and not ED12066, so the file's
    // existence is tested before the password is read. In the last pair the limits come four steps
    // later and their ED12057 is never reached.
    const std::vector<std::pair<std::vector<const char*>, const char*>> cases = {
        {{"SysData/SYSCONFIG.XML", "SysData/ERRORDATAB.XML", "SysData/LANGUAGEDATAB.XML"}, "ED12044"},
        {{"SysData/ERRORDATAB.XML", "SysData/LANGUAGEDATAB.XML"}, "ED12042"},
        {{"SysData/SYSCONFIG.XML", "SysData/qn.key"}, "ED12044"},
        {{"SysData/LANGUAGEDATAB.XML", "SysProp/TRANSCFG.XML"}, "ED12043"},
        {{"SysProp/TRANSCFG.XML", "SysProp/TRANSFRQ.XML"}, "ED12056"},
        {{"SysData/SYSCONFIG.XML", "SysProp/TRANSFRQ.XML"}, "ED12044"},
    };
    for (const auto& [missing, code] : cases) {
        auto tree = StagedTree::Complete();
        for (const char* path : missing) tree->Remove(path);
        // Shows the first path of the case, which is also the one the code belongs to, since each
        // list is written in loading order.
        EXPECT_EQ(tree->Run("LoadAll").code, code) << missing.front();
    }
}

TEST(StartupLoader, ADecryptedTextThatIsNoDocumentLeavesTheLoaderAsAnException) {
    auto tree = StagedTree::Complete();
    // Decryption succeeds here, so the code for an undecryptable file does not apply; the failure
    // comes from reading the text as a configuration.
    tree->PutEncrypted("SysData/SYSCONFIG.XML", "<list name=\"x\"/>");
    const LoaderResult result = tree->Run("LoadAll");
    // Pins only the common start of the code, leaving open which of the "ET100" codes is thrown.
    EXPECT_EQ(result.thrown.substr(0, 5), "ET100") << result.thrown;
}

TEST(StartupLoader, UnloadAllAfterAStartUpWithoutStoreTouchesNothing) {
    // Nothing is put into this tree, so the first library is already missing and no wrapper is
    // ever made.
    StagedTree tree;
    EXPECT_EQ(tree.Run("LoadAll").code, "ED12035");
    const LoaderResult unloaded = tree.Run("UnloadAll");
    EXPECT_TRUE(unloaded.returned && unloaded.ok);
    EXPECT_EQ(unloaded.code + " " + unloaded.message, "AAAAAAA OK");
    EXPECT_EQ(tree.Call("Wrappers"), "0000000");
}

// After a start-up that stopped early the wrappers made so far stay reachable:
// they answer with their binding codes, never through an unbound entry point.
TEST(StartupLoader, WrappersLeftByAnEarlyStopAnswerWithTheirBindingCodes) {
    auto unboundStore = StagedTree::Complete();
    unboundStore->PutModule("libPubInfo.so", copies::kPubInfoMissingOrdinal);
    EXPECT_EQ(unboundStore->Run("LoadAll").code, "ED12037");
    // The store wrapper exists but could not be bound, so the call ends in its code CF15001
    // instead of jumping through a null entry point.
    EXPECT_EQ(unboundStore->Call("LanguageCode"), "!CF15001");
    EXPECT_EQ(unboundStore->Call("GetConfig"), "!CF15001");

    auto unboundTexts = StagedTree::Complete();
    unboundTexts->PutModule("libTranslate.so", copies::kTranslateMissingOrdinal);
    EXPECT_EQ(unboundTexts->Run("LoadAll").code, "ED12049");
    EXPECT_EQ(unboundTexts->Call("Translate", "UI12430"), "!CF19002");
    // The error library comes after the translate library, so its wrapper was never created; the
    // answer differs from the CF19002 of a wrapper that exists unbound.
    EXPECT_EQ(unboundTexts->Call("ErrorText", "ED12050"), "!no wrapper");
    // Unloading also works from a partial start and ends as after a full one, with only the second
    // wrapper left.
    EXPECT_EQ(unboundTexts->Run("UnloadAll").code, "AAAAAAA");
    EXPECT_EQ(unboundTexts->Call("Wrappers"), "0100000");
}

}  // namespace
