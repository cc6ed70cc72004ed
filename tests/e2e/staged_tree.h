#pragma once
// An installation tree of its own for one run: Bin, SysData and SysProp
// copied from the build's staged tree into a temporary folder, with the
// system configuration pointed at the test's bank.

#include <filesystem>
#include <memory>
#include <string>

#include "ebank/ini.h"

class CryptIntf;

namespace e2e {

class StagedTree {
public:
    // A copy of the staged tree; throws std::runtime_error when it cannot be made.
    StagedTree();
    ~StagedTree();
    StagedTree(const StagedTree&) = delete;
    StagedTree& operator=(const StagedTree&) = delete;

    std::string Root() const { return root_.string() + "/"; }
    std::string Bin() const { return Root() + "Bin/"; }
    std::string SysData() const { return Root() + "SysData/"; }
    std::string CoreLibrary() const { return Bin() + "libQnCore.so"; }

    // Changes keys of "SYSCONFIG.XML" and encrypts it again.
    void SetSysConfig(const std::string& section, const std::string& key, const std::string& value);
    // Encrypts the text into a configuration file ("SysData/QNSYSCFG.XML").
    void SetEncrypted(const std::string& relativePath, const std::string& text);
    // The decrypted text of a configuration file ("SysProp/TRANSFRQ.XML").
    std::string Decrypted(const std::string& relativePath) const;
    void Remove(const std::string& relativePath);
    // Everything the tree's log folder holds.
    std::string LogText() const;
    // The configuration password of the tree.
    const std::string& Password() const { return password_; }

private:
    std::filesystem::path root_;
    std::string password_;
    std::unique_ptr<CryptIntf> cipher_;
};

// The whole content of a file; "" when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

}  // namespace e2e
