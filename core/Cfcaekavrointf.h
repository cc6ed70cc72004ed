#pragma once
// CFCAEkavroIntf: the wrapper of libEKAVRO.x86, the token component the core
// starts once and whose handle it passes to the secure channel.

#include "components/ekavro/ekavro_api.h"
#include "platform/module_loader.h"

class CFCAEkavroIntf {
public:
    // Binds "Initialize" and "Uninitialize" by name and calls "Initialize";
    // TException "ET10203" when an export is missing or "Initialize" fails.
    explicit CFCAEkavroIntf(platform::ModuleHandle module);
    ~CFCAEkavroIntf();
    CFCAEkavroIntf(const CFCAEkavroIntf&) = delete;
    CFCAEkavroIntf& operator=(const CFCAEkavroIntf&) = delete;

    platform::ModuleHandle Module() const { return module_; }

private:
    platform::ModuleHandle module_ = nullptr;
    ekavro::InitializeProc initialize_ = nullptr;
    ekavro::UninitializeProc uninitialize_ = nullptr;  // bound, never called
};
