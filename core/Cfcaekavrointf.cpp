/*
 * Binds two exports by name and starts the component during construction, so an object exists only
 * after "Initialize" returned 0.
 */
#include "core/Cfcaekavrointf.h"

#include "ebank/exception.h"

CFCAEkavroIntf::CFCAEkavroIntf(platform::ModuleHandle module)
    : module_(module),
      initialize_(reinterpret_cast<ekavro::InitializeProc>(platform::ProcByName(module, ekavro::kInitializeName))),
      uninitialize_(
          reinterpret_cast<ekavro::UninitializeProc>(platform::ProcByName(module, ekavro::kUninitializeName))) {
    // Both exports are checked first, so an incomplete module is never started.
    if (initialize_ == nullptr || uninitialize_ == nullptr) throw ebank::TException("ET10203");
    if (initialize_() != 0) throw ebank::TException("ET10203");
}

CFCAEkavroIntf::~CFCAEkavroIntf() { module_ = nullptr; }
