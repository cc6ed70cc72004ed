#pragma once
// One synchronisation of the parameter files with the bank: the files the
// login reply lists whose digest differs from the local copy are fetched with
// QNSYNFIL, checked, encrypted with the configuration password and put in
// place of the old files.

#include "components/syncpara/bound_components.h"

#include <string>
#include <vector>

namespace syncpara {

// Only these files are ever written.
bool IsAcceptedFileName(const std::string& name);

// Lower-case hex of the SM3 digest.
std::string Sm3Hex(const std::string& bytes);

class ParameterSync {
public:
    // folder: where the files go; compareFolder: where the local copies to
    // compare with are (the login passes the same folder twice). Throws
    // Failure when a component, the password or a folder is not usable.
    ParameterSync(platform::ModuleHandle pubInfo, const std::string& folder, const std::string& compareFolder);
    ~ParameterSync();
    ParameterSync(const ParameterSync&) = delete;
    ParameterSync& operator=(const ParameterSync&) = delete;

    // fileList: the login reply's list of files (rows "fileName", "version",
    // "digest"); forcedList: empty, or a list whose rows' "fileName" are
    // fetched even when the digests agree. Nothing is written unless every
    // wanted file was fetched and checked.
    void Run(const std::string& fileList, const std::string& forcedList);

private:
    struct Wanted {
        std::string name;
        std::string digest;
        bool forced = false;
    };
    struct Fetched {
        std::string name;
        std::string plain;
    };

    std::vector<Wanted> ReadWanted(const std::string& fileList, const std::string& forcedList) const;
    bool IsUpToDate(const Wanted& file) const;
    Fetched Fetch(const std::string& name) const;
    void Replace(const Fetched& file) const;

    std::string folder_;
    std::string compareFolder_;
    std::string password_;
    ConfigStore store_;
    FileCipher cipher_;
    BankLink bank_;
};

}  // namespace syncpara
