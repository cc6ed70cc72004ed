/*
 * Makes a private copy of the staged installation under the temporary folder and gives access to
 * its encrypted configuration files. The constructor clears leftovers, copies the folders, then
 * takes the password from the copied key file and loads the cipher; later encryption and
 * decryption depend on both. SetSysConfig decrypts, changes and encrypts a file again.
 */
#include "tests/e2e/staged_tree.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "intf/Cryptintf.h"
#include "platform/module_loader.h"

namespace e2e {

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kAlgorithm = 4;
constexpr std::int32_t kFlag = 1;

const fs::path kStage = QN_STAGE_DIR;

// Cuts at CR or LF, whichever comes first, so a password line ending in either style gives the
// same text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

constexpr char kTreePrefix[] = "qncore-e2e-";

// Trees of runs that were killed before they could remove them: the process
// named in the folder's name no longer exists.
void RemoveTreesOfEndedRuns(const fs::path& temp) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(temp, ignored)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kTreePrefix)) continue;
        // sizeof counts the closing zero, so the prefix length is 12 - 1 = 11. In
        // "qncore-e2e-4711-0" the next dash is at 15, which gives 15 - 11 = 4 characters, "4711".
        const std::string pid = name.substr(sizeof kTreePrefix - 1, name.find('-', sizeof kTreePrefix - 1) -
                                                                       (sizeof kTreePrefix - 1));
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        // Signal 0 delivers nothing and only tests for the process. Other errors, such as EPERM,
        // mean that it exists, so only ESRCH allows the removal.
        if (::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ignored);
    }
}

}  // namespace

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path);
}

StagedTree::StagedTree() {
    static std::atomic<int> counter{0};
    RemoveTreesOfEndedRuns(fs::temp_directory_path());
    root_ = fs::temp_directory_path() / (kTreePrefix + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A folder left by an ended process that had the same id looks alive to the clean-up above, so
    // it is removed here.
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const char* folder : {"Bin", "SysData", "SysProp"}) {
        if (!fs::is_directory(kStage / folder)) throw std::runtime_error("no staged " + (kStage / folder).string());
        fs::copy(kStage / folder, root_ / folder, fs::copy_options::recursive);
    }
    fs::create_directories(root_ / "log");
    password_ = FirstLine(ReadFile(SysData() + "qn.key"));
    // Loaded from the stage and not from the copy, so the cipher does not depend on files that a
    // test removes from its tree.
    platform::ModuleHandle crypt = platform::LoadModule((kStage / "Bin/libCrypt.so").string());
    if (password_.empty() || crypt == nullptr) throw std::runtime_error("no configuration password or libCrypt");
    cipher_ = std::make_unique<CryptIntf>(crypt);
}

StagedTree::~StagedTree() {
    // The error code keeps a failed removal from throwing out of the destructor, which would end
    // the program.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void StagedTree::SetSysConfig(const std::string& section, const std::string& key, const std::string& value) {
    ebank::Ini config(Decrypted("SysData/SYSCONFIG.XML"));
    config.SetValue(section, key, value);
    SetEncrypted("SysData/SYSCONFIG.XML", config.ToString());
}

void StagedTree::SetEncrypted(const std::string& relativePath, const std::string& text) {
    if (!cipher_->EncryptFile(Root() + relativePath, password_, text, kAlgorithm, kFlag)) {
        throw std::runtime_error("cannot encrypt " + relativePath);
    }
}

std::string StagedTree::Decrypted(const std::string& relativePath) const {
    std::string text;
    if (!cipher_->DecryptFile(text, Root() + relativePath, password_, kAlgorithm, kFlag)) {
        throw std::runtime_error("cannot decrypt " + relativePath);
    }
    return text;
}

void StagedTree::Remove(const std::string& relativePath) { fs::remove_all(root_ / relativePath); }

std::string StagedTree::LogText() const {
    std::string text;
    std::error_code ignored;
    // The order of a directory walk is unspecified, so positions in the joined text show a
    // sequence only within one file.
    for (const auto& entry : fs::directory_iterator(root_ / "log", ignored)) text += ReadFile(entry.path().string());
    return text;
}

}  // namespace e2e
