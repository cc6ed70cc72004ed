#pragma once
// SyncParaIntf: the binding of the parameter synchronisation, libSyncPara.
// Every Init binds the module again; failures are TIOException whose code is
// the component's whole error text.

#include "components/syncpara/syncpara_api.h"
#include "ebank/element.h"
#include "platform/module_loader.h"

#include <string>

class SyncParaIntf {
public:
    // Keeps the handle (it may be null); binds nothing yet.
    explicit SyncParaIntf(platform::ModuleHandle module);

    // "CF18020" without a module, "CF18021" when an ordinal 1-3 is missing.
    void Init(platform::ModuleHandle pubInfo, const std::string& folder, const std::string& text);
    // True once the files are in the folder given to Init.
    bool Sync(const ebank::Element& first, const ebank::Element& second);
    void UnInit();

private:
    platform::ModuleHandle module_ = nullptr;
    syncpara::InitProc init_ = nullptr;
    syncpara::UnInitProc unInit_ = nullptr;
    syncpara::SyncProc sync_ = nullptr;
};
