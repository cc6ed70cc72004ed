/*
 * Builds two helpers on first use and keeps them for the whole process: the staged components
 * bound to the program's global pointers, and the scripted core library with its control functions
 * looked up by name. The globals point into the first helper, so a test must call its Get before
 * running code that uses them. A test then sets store values or scripted replies, runs the code
 * and reads back the recorded calls.
 */
#include "tests/server/server_test_support.h"

namespace servertest {

StagedComponents& StagedComponents::Get() {
    static StagedComponents components;
    return components;
}

// The store comes first, because the error component is initialised with its module.
StagedComponents::StagedComponents() {
    storeModule_ = componenttest::LoadStaged(PUBINFO_MODULE);
    store_.Init(storeModule_);
    gPubInfoIntf = &store_;
    errors_ = std::make_unique<ErrorIntf>(componenttest::LoadStaged(ERROR_MODULE));
    errors_->Init(storeModule_);
    gErrorIntf = errors_.get();
    crypt_ = std::make_unique<CryptIntf>(componenttest::LoadStaged(CRYPT_MODULE));
    gCryptIntf = crypt_.get();
    ebank::Ini config;
    config.SetValue("APPLICATION.LANG", "Language", "Simplified Chinese");
    store_.SetIni("SYSCONFIG_DATA", config);
}

void StagedComponents::SetValue(const std::string& name, const std::string& value) const {
    store_.SetValue(name, ebank::Field(name, value));
}

void StagedComponents::SetSysDataFolder(const std::string& folder) const {
    store_.SetField("ENVIRONMENT", ebank::Field("ENV.SYSDATA", folder));
}

FakeCore& FakeCore::Get() {
    static FakeCore core;
    return core;
}

FakeCore::FakeCore() : path_(FAKE_CORE_MODULE) {
    platform::ModuleHandle module = componenttest::LoadStaged(FAKE_CORE_MODULE);
    set_ = reinterpret_cast<FakeCoreSetProc>(platform::ProcByName(module, "FakeCoreSet"));
    reset_ = reinterpret_cast<FakeCoreResetProc>(platform::ProcByName(module, "FakeCoreReset"));
    callCount_ = reinterpret_cast<FakeCoreCallCountProc>(platform::ProcByName(module, "FakeCoreCallCount"));
    call_ = reinterpret_cast<FakeCoreCallProc>(platform::ProcByName(module, "FakeCoreCall"));
    buffersOut_ = reinterpret_cast<FakeCoreBuffersOutProc>(platform::ProcByName(module, "FakeCoreBuffersOut"));
}

std::vector<std::string> FakeCore::Calls() const {
    std::vector<std::string> calls;
    for (int i = 0; i < callCount_(); ++i) calls.emplace_back(call_(i));
    return calls;
}

// A call is recorded as its entry name, a bar and its arguments. "QnLogin|2.0.1|u" asked for as
// "QnLogin" gives "2.0.1|u", and a call without arguments gives an empty text. The bar in the
// prefix keeps out longer names with the same beginning.
std::vector<std::string> FakeCore::CallsOf(const std::string& entry) const {
    std::vector<std::string> calls;
    const std::string prefix = entry + "|";
    for (const std::string& call : Calls()) {
        if (call == entry) calls.emplace_back();
        else if (call.rfind(prefix, 0) == 0) calls.push_back(call.substr(prefix.size()));
    }
    return calls;
}

}  // namespace servertest
