#pragma once
// Staged test trees for the start-up loader: a temporary installation with
// Bin (component libraries and the start-up probe), SysData and SysProp
// (files encrypted with the built libCrypt), and the probe to drive it.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ebank/exception.h"
#include "ebank/ini.h"
#include "ebank/iniplus.h"
#include "intf/Pubinfointf.h"
#include "platform/module_loader.h"

namespace startup_test {

inline constexpr const char* kPassword = "Qn7tEst-passWord-20c";

// One component library as the loader looks for it.
struct Component {
    const char* fileName;  // the installed name, "libPubInfo.so"
    const char* built;     // the built module
    const char* handleKey;
};
// In the loaders' order.
const std::vector<Component>& Components();

// Test copies of the components that fail their start-up.
namespace copies {
extern const char* const kPubInfoMissingOrdinal;
extern const char* const kEkavroRefusing;
extern const char* const kCryptMissingOrdinal;
extern const char* const kTranslateMissingOrdinal;
extern const char* const kErrorMissingOrdinal;
extern const char* const kErrorRefusing;
extern const char* const kSafeComMissingOrdinal;
}  // namespace copies

// One key of an Ini document.
struct IniEntry {
    std::string section;
    std::string key;
    std::string value;
};
ebank::Ini MakeIni(const std::vector<IniEntry>& entries);

// The configuration files of a tree that starts completely.
ebank::Ini SysConfig(const std::string& language = "English");
ebank::Ini ErrorTexts();
ebank::Ini LanguageTexts();
ebank::Iniplus TransConfig();
ebank::Ini TransFrequency();
// The text ErrorTexts holds for the code in the language field.
std::string ErrorTextOf(const std::string& code, const std::string& languageCode = "ENG");

// What a loader gave: the result, or the exception's items.
struct LoaderResult {
    bool returned = false;
    bool ok = false;
    std::string code;
    std::string message;
    std::string thrown;  // items joined by "|", "" when nothing was thrown
};

class StagedTree {
public:
    // An empty tree: Bin, SysData and SysProp without files.
    StagedTree();
    ~StagedTree();
    StagedTree(const StagedTree&) = delete;
    StagedTree& operator=(const StagedTree&) = delete;

    // Every component, the configuration files and the password.
    static std::unique_ptr<StagedTree> Complete(const std::string& language = "English");

    std::string Root() const { return root_.string() + "/"; }
    std::string Bin() const { return Root() + "Bin/"; }
    // The folders as the loader names them, from its own folder.
    std::string SysData() const { return Bin() + "/../SysData/"; }
    std::string SysProp() const { return Bin() + "/../SysProp/"; }

    void PutComponents();
    // The configuration files and the password the build staged for the installation.
    void PutStagedConfiguration();
    // Copies a built module into Bin under the installed file name.
    void PutModule(const std::string& fileName, const std::string& built);
    // A file under that name which is no module.
    void PutNotLoadable(const std::string& fileName);
    void PutPassword(const std::string& password = kPassword);
    void PutConfigurationFiles(const std::string& language = "English");
    // Encrypts the text into the file (a path relative to the root).
    void PutEncrypted(const std::string& relativePath, const std::string& plainText,
                      const std::string& password = kPassword);
    // Bytes that are no encrypted file.
    void PutDamaged(const std::string& relativePath);
    void Remove(const std::string& relativePath);
    // The plain text of an encrypted file of the tree.
    std::string Decrypted(const std::string& relativePath) const;

    // Calls the tree's copy of the start-up probe, loading it first.
    std::string Call(const std::string& command, const std::string& argument = "");
    LoaderResult Run(const std::string& loaderCommand);
    // A store wrapper of the test over the tree's loaded libPubInfo.
    const PubInfoIntf& Store();

private:
    std::filesystem::path root_;
    platform::ModuleHandle probe_ = nullptr;
    std::unique_ptr<PubInfoIntf> store_;
};

// The items of a store read, "!" + items when it throws.
template <typename Call>
std::string Read(Call&& call) {
    try {
        return call();
    } catch (const ebank::TException& failure) {
        return "!" + failure.Message("|", false);
    }
}

}  // namespace startup_test
