/*
 * Builds a temporary installation on disk and runs the start-up loader inside it through the
 * probe. The builder functions make the configuration documents in memory, and the tree writes
 * them out encrypted next to the copied component libraries. Call loads the tree's probe on first
 * use and keeps it, and Run splits a loader's answer into a LoaderResult. A test therefore puts,
 * damages or removes files first and then sends the loader command that reads them. Store gives
 * the test a direct view of the data held by the tree's libPubInfo.
 */
#include "tests/core/startup_test_support.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "ebank/exception.h"
#include "ebank/list.h"
#include "intf/Cryptintf.h"
#include "tests/core/startup_probe.h"

namespace startup_test {

namespace copies {
const char* const kPubInfoMissingOrdinal = QN_PUBINFO_MISSING_ORDINAL;
const char* const kEkavroRefusing = QN_EKAVRO_REFUSING;
const char* const kCryptMissingOrdinal = QN_CRYPT_MISSING_ORDINAL;
const char* const kTranslateMissingOrdinal = QN_TRANSLATE_MISSING_ORDINAL;
const char* const kErrorMissingOrdinal = QN_ERROR_MISSING_ORDINAL;
const char* const kErrorRefusing = QN_ERROR_REFUSING;
const char* const kSafeComMissingOrdinal = QN_SAFECOM_MISSING_ORDINAL;
}  // namespace copies

namespace {

constexpr const char* kProbeFile = "libqn_startup_probe.so";

// The codes the test trees hold texts for.
const std::vector<std::string>& TextCodes() {
    static const std::vector<std::string> codes = {"AAAAAAA", "ED12050", "ED12051", "ED12052", "ED12053",
                                                   "ED12054", "ED12056", "ED12057", "ED12058", "ED12064",
                                                   "ED12065", "ED12066", "ET17301"};
    return codes;
}

// Loaded on first use from the build's module, not from a tree's Bin, so files can still be
// encrypted for a tree whose own libCrypt.so is absent or fails to load.
const CryptIntf& Cipher() {
    static const CryptIntf cipher(platform::LoadModule(QN_CRYPT_MODULE));
    return cipher;
}

// Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this function, and the
// caller goes on with the test marked as failed.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

// Keeps empty parts, also at the end: "1", "1" and two empty texts joined by the separator come
// back as four parts, which Run counts on. A text without the separator gives one part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
        parts.push_back(text.substr(start, at - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace

const std::vector<Component>& Components() {
    // The order is also that of the flags the probe's "Wrappers" command answers, so entry 3,
    // libTranslate.so, belongs to the fourth character.
    static const std::vector<Component> components = {
        {"libPubInfo.so", QN_PUBINFO_MODULE, "HANDLE_PUBINFO"},
        {"libEKAVRO.x86.so", QN_EKAVRO_MODULE, "HANDLE_EKAVRO"},
        {"libCrypt.so", QN_CRYPT_MODULE, "HANDLE_CRYPT"},
        {"libTranslate.so", QN_TRANSLATE_MODULE, "HANDLE_TRANSLATE"},
        {"libError.so", QN_ERROR_MODULE, "HANDLE_ERROR"},
        {"libSafeCom.so", QN_SAFECOM_MODULE, "HANDLE_SAFECOM"},
        {"libSyncPara.so", QN_SYNCPARA_MODULE, "HANDLE_SYNCPARA"},
    };
    return components;
}

ebank::Ini MakeIni(const std::vector<IniEntry>& entries) {
    ebank::Ini ini;
    for (const IniEntry& entry : entries) ini.SetValue(entry.section, entry.key, entry.value);
    return ini;
}

ebank::Ini SysConfig(const std::string& language) {
    return MakeIni({{"APPLICATION.LANG", "Language", language},
                    {"APPLICATION.PROXY", "Proxy", ""},
                    {"APPLICATION.COMM", "HOST0", "127.0.0.1"},
                    {"APPLICATION.COMM", "APPSERVER", "https://127.0.0.1:8443"},
                    {"APPLICATION.COMM", "LogFlag", "N"},
                    {"APPLICATION.COMM", "MinThreadCount", "2"},
                    {"User", "CertLogin", "1"},
                    {"Application", "Version", "1.0.0"}});
}

// The text differs by code and language, so a test can tell which entry was read. Any language
// code other than GBK and BIG5 takes the last form: "ED12050" with "ENG" gives "text of ED12050".
std::string ErrorTextOf(const std::string& code, const std::string& languageCode) {
    if (languageCode == "GBK") return "简体 " + code;
    if (languageCode == "BIG5") return "繁體 " + code;
    return "text of " + code;
}

ebank::Ini ErrorTexts() {
    ebank::Ini ini;
    // Each code is a section with one key per language, so 13 codes in 3 languages make 39 values.
    for (const std::string& code : TextCodes()) {
        for (const char* language : {"GBK", "BIG5", "ENG"}) ini.SetValue(code, language, ErrorTextOf(code, language));
    }
    return ini;
}

ebank::Ini LanguageTexts() {
    return MakeIni({{"UI12430", "GBK", "确定"}, {"UI12430", "BIG5", "確定"}, {"UI12430", "ENG", "OK"}});
}

// The two sections belong together: the action field in QUERY holds "QNQRYBAL", the name of the
// second section, whose row describes the field acctNo. Renaming one means renaming the other.
ebank::Iniplus TransConfig() {
    ebank::Iniplus rules;
    // Makes a section of exactly one row; the name attribute is set before the section is added to
    // the document.
    const auto addSection = [&](const std::string& name, const ebank::Row& row) {
        ebank::List section;
        section.SetAttribute("name", name);
        section.AddRow(row);
        rules.AddSection(section);
    };
    ebank::Row action;
    action.SetField(ebank::Field("action", "QNQRYBAL"));
    addSection("QUERY", action);
    ebank::Row rule;
    // Only the first element names std::pair. It fixes the element type of the list as two const
    // char pointers, and the bare braces after it convert to that type.
    for (const auto& [name, value] : {std::pair{"name", "acctNo"}, {"notNull", "1"}, {"inList", "0"},
                                      {"listName", ""}, {"maxLength", "32"}}) {
        rule.SetField(ebank::Field(name, value));
    }
    addSection("QNQRYBAL", rule);
    return rules;
}

ebank::Ini TransFrequency() {
    // PAYMENT holds plain numbers, while QUERY has a cycle with a letter after the digits and a
    // negative interval, so a tree offers both kinds of value.
    return MakeIni({{"PAYMENT", "cycle", "60"},
                    {"PAYMENT", "max", "5"},
                    {"PAYMENT", "interval", "2"},
                    {"QUERY", "cycle", "30s"},
                    {"QUERY", "max", "10"},
                    {"QUERY", "interval", "-1"}});
}

StagedTree::StagedTree() {
    static std::atomic<int> counter{0};
    // Process id and counter keep trees apart, both between test processes and within one: the
    // second tree of process 4242 is "qn-startup-4242-1".
    root_ = std::filesystem::temp_directory_path() /
            ("qn-startup-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A process id can come round again, so a folder left by an earlier run is cleared before the
    // new tree is made.
    std::filesystem::remove_all(root_);
    for (const char* folder : {"Bin", "SysData", "SysProp"}) std::filesystem::create_directories(root_ / folder);
}

// The loaded modules stay mapped; only their files go.
StagedTree::~StagedTree() {
    store_.reset();
    // The form with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the test process.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::unique_ptr<StagedTree> StagedTree::Complete(const std::string& language) {
    auto tree = std::make_unique<StagedTree>();
    tree->PutComponents();
    // The password file and the encrypted files both rest on the default kPassword. A test that
    // replaces only one of them gets a tree whose key does not fit its files.
    tree->PutPassword();
    tree->PutConfigurationFiles(language);
    return tree;
}

void StagedTree::PutComponents() {
    for (const Component& component : Components()) PutModule(component.fileName, component.built);
}

void StagedTree::PutStagedConfiguration() {
    for (const char* folder : {"SysData", "SysProp"}) {
        // Copies the files as they are, without encrypting them again. The staged folders must
        // hold plain files only, since copy_file fails on a folder.
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(QN_STAGE_DIR) / folder)) {
            std::filesystem::copy_file(entry.path(), root_ / folder / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
}

void StagedTree::PutModule(const std::string& fileName, const std::string& built) {
    // Overwriting lets a test fill Bin with PutComponents and then replace a single library, for
    // example with one from copies.
    std::filesystem::copy_file(built, root_ / "Bin" / fileName, std::filesystem::copy_options::overwrite_existing);
}

void StagedTree::PutNotLoadable(const std::string& fileName) { WriteBytes(root_ / "Bin" / fileName, "not a module"); }

void StagedTree::PutPassword(const std::string& password) { WriteBytes(root_ / "SysData/qn.key", password + "\n"); }

void StagedTree::PutConfigurationFiles(const std::string& language) {
    PutEncrypted("SysData/SYSCONFIG.XML", SysConfig(language).ToString());
    PutEncrypted("SysData/ERRORDATAB.XML", ErrorTexts().ToString());
    PutEncrypted("SysData/LANGUAGEDATAB.XML", LanguageTexts().ToString());
    PutEncrypted("SysProp/TRANSCFG.XML", TransConfig().ToString());
    PutEncrypted("SysProp/TRANSFRQ.XML", TransFrequency().ToString());
}

void StagedTree::PutEncrypted(const std::string& relativePath, const std::string& plainText,
                              const std::string& password) {
    const std::string path = (root_ / relativePath).string();
    // The arguments 4 and 1 are the same ones Decrypted passes to DecryptFile; change them in both
    // places or the files no longer read back.
    ASSERT_TRUE(Cipher().EncryptFile(path, password, plainText, 4, 1)) << path;
}

void StagedTree::PutDamaged(const std::string& relativePath) {
    WriteBytes(root_ / relativePath, "<ini><section name=\"plain\"/></ini>");
}

// Takes a file or a whole folder with its contents, and a path that does not exist is no error.
void StagedTree::Remove(const std::string& relativePath) { std::filesystem::remove_all(root_ / relativePath); }

std::string StagedTree::Decrypted(const std::string& relativePath) const {
    std::string text;
    // EXPECT rather than ASSERT, because the function returns a value. Only files written with
    // kPassword can be read here; another password is reported as a test failure.
    EXPECT_TRUE(Cipher().DecryptFile(text, (root_ / relativePath).string(), kPassword, 4, 1)) << relativePath;
    return text;
}

std::string StagedTree::Call(const std::string& command, const std::string& argument) {
    // Copied and loaded once per tree. Later calls reuse the handle, so what "LoadAll" sets in the
    // core's globals is still there when "Wrappers" asks for it.
    if (probe_ == nullptr) {
        PutModule(kProbeFile, QN_STARTUP_PROBE);
        probe_ = platform::LoadModule(Bin() + kProbeFile);
        if (probe_ == nullptr) {
            ADD_FAILURE() << "start-up probe: " << platform::LastModuleError();
            return "!no probe";
        }
    }
    const auto call = reinterpret_cast<ProbeCallProc>(platform::ProcByName(probe_, "ProbeCall"));
    const auto release = reinterpret_cast<ProbeFreeProc>(platform::ProcByName(probe_, "ProbeFree"));
    char* answer = call(command.c_str(), argument.c_str());
    std::string text = answer != nullptr ? answer : "!no answer";
    // The answer is copied into text first, because its memory is gone after this call. A null
    // answer may be released too, since free ignores null.
    release(answer);
    return text;
}

LoaderResult StagedTree::Run(const std::string& loaderCommand) {
    const std::string text = Call(loaderCommand);
    LoaderResult result;
    // A loader that returned begins its answer with "0" or "1", so a leading "!" can only mean a
    // failure.
    if (text.starts_with("!")) {
        result.thrown = text.substr(1);
        return result;
    }
    const std::vector<std::string> parts = Split(text, kProbeSeparator);
    // A code or message that itself held the separator would give more than four parts; it is
    // reported and the result keeps its defaults.
    if (parts.size() != 4) {
        ADD_FAILURE() << "probe answer: " << text;
        return result;
    }
    result.returned = parts[0] == "1";
    result.ok = parts[1] == "1";
    result.code = parts[2];
    result.message = parts[3];
    return result;
}

const PubInfoIntf& StagedTree::Store() {
    // Made on the first call and then kept, so the reference holds until the tree is destroyed.
    if (!store_) {
        store_ = std::make_unique<PubInfoIntf>();
        // The instance the probe's loader loaded: the same path gives the same module.
        store_->Init(platform::LoadModule(Bin() + "libPubInfo.so"));
    }
    return *store_;
}

}  // namespace startup_test
