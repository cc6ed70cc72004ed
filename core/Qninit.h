#pragma once
// CInit brings the core library up and takes it down. Seven loaders each load
// one component library from the core's own folder, make its wrapper and
// register the module handle in the configuration store; two read the
// encrypted configuration and rule files into the store.
//
// Every loader and UnloadAll take the same (code, message, ok): on success a
// loader returns true and leaves them alone; a failure it reports itself sets
// all three and returns false; any other failure is an exception that leaves
// the loader.

#include <string>

#include "ebank/ini.h"
#include "platform/module_loader.h"

class CInit {
public:
    // Fixes the core's log folder (the core folder followed by "/../log/") and
    // creates it when it can.
    CInit();
    // Unloads nothing.
    ~CInit();
    CInit(const CInit&) = delete;
    CInit& operator=(const CInit&) = delete;

    bool LoadPubInfo(std::string& code, std::string& message, bool& ok);
    bool LoadEKavro(std::string& code, std::string& message, bool& ok);
    bool LoadCrypt(std::string& code, std::string& message, bool& ok);
    // "SYSCONFIG.XML", "ERRORDATAB.XML" and "LANGUAGEDATAB.XML" of the
    // system-data folder.
    bool LoadSysData(std::string& code, std::string& message, bool& ok);
    bool LoadTranslate(std::string& code, std::string& message, bool& ok);
    bool LoadError(std::string& code, std::string& message, bool& ok);
    bool LoadSafeCom(std::string& code, std::string& message, bool& ok);
    bool LoadSyncPara(std::string& code, std::string& message, bool& ok);
    // "TRANSCFG.XML" and "TRANSFRQ.XML" of the system-property folder, the
    // frequency pool and the login-status row.
    bool LoadTransConfig(std::string& code, std::string& message, bool& ok);

    // The nine loaders in their fixed order, stopping at the first that
    // returns false; the library start-up calls this with code and message
    // empty and ok true. Exceptions of the loaders leave it.
    bool LoadAll(std::string& code, std::string& message, bool& ok);
    // Destroys the wrappers the start-up made (the token wrapper stays), with
    // the un-init calls whose exports were bound. Always "AAAAAAA", "OK", true.
    bool UnloadAll(std::string& code, std::string& message, bool& ok);

    // The language code of the configured "Language": "GBK", "BIG5", "ENG",
    // or the text itself when it is none of the three names.
    static std::string GetLanguageCode();

    // The folder of the core library file, ending with "/".
    const std::string& CoreFolder() const { return coreFolder_; }

private:
    // The most recent library load of any loader.
    platform::ModuleHandle module_ = nullptr;
    std::string coreFolder_;
};

// Rebuilds the store row "ENVIRONMENT": "ENV.MAINDIR" the core folder,
// "ENV.SYSDATA" and "ENV.SYSPROP" that folder followed by "/../SysData/" and
// "/../SysProp/".
void SetEnvironmentPaths();

// Adds the texts of one language to the target: for each section (code) of
// the source, the field named by the language goes into the target section
// named by the code's first four characters, as a field named by the code.
// An empty language raises the document library's "ET10080" as soon as the
// source has a section.
void BuildErrorData(const ebank::Ini& source, ebank::Ini& target, const std::string& language);
