#pragma once
// What the main program's tests share: the staged components behind the
// wrappers the program's globals point to, and the scripted core library.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ebank/ini.h"
#include "intf/Cryptintf.h"
#include "intf/Errorintf.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnutil_globals.h"
#include "platform/module_loader.h"
#include "tests/components/component_test_support.h"
#include "tests/server/fixture/fake_core_control.h"

namespace servertest {

using componenttest::TempFolder;
using componenttest::ThrownBy;

// The configuration store, the error texts and the decryption component, as
// the main window binds them; loaded once per process and left bound.
class StagedComponents {
public:
    static StagedComponents& Get();

    PubInfoIntf& Store() { return store_; }
    platform::ModuleHandle StoreModule() const { return storeModule_; }

    // The error texts the component answers from ("ED10318" -> "请求报文为空" ...).
    void SetErrorTexts(const ebank::Ini& texts) const { store_.SetIni("ERROR_DATA", texts); }
    // A store value; "" removes nothing, it stores the empty text.
    void SetValue(const std::string& name, const std::string& value) const;
    // The environment row's "ENV.SYSDATA".
    void SetSysDataFolder(const std::string& folder) const;

private:
    StagedComponents();

    platform::ModuleHandle storeModule_ = nullptr;
    PubInfoIntf store_;
    std::unique_ptr<ErrorIntf> errors_;
    std::unique_ptr<CryptIntf> crypt_;
};

// A balance query with that many attributes on one of its elements.
inline std::string RequestWithAttributes(std::size_t count) {
    std::string body = "<stream><action>QNQRYBAL</action><acctNo";
    for (std::size_t i = 0; i < count; ++i) body += " a" + std::to_string(i) + "='1'";
    return body + ">6222</acctNo></stream>";
}

// The scripted core library (tests/server/fixture/fake_core.cpp), loaded once.
class FakeCore {
public:
    static FakeCore& Get();

    const std::string& Path() const { return path_; }
    void Reset() const { reset_(); }
    void Set(const std::string& key, const std::string& value) const { set_(key.c_str(), value.c_str()); }
    std::vector<std::string> Calls() const;
    // The calls whose entry is that name, without the name.
    std::vector<std::string> CallsOf(const std::string& entry) const;
    int BuffersOut() const { return buffersOut_(); }

private:
    FakeCore();

    std::string path_;
    FakeCoreSetProc set_ = nullptr;
    FakeCoreResetProc reset_ = nullptr;
    FakeCoreCallCountProc callCount_ = nullptr;
    FakeCoreCallProc call_ = nullptr;
    FakeCoreBuffersOutProc buffersOut_ = nullptr;
};

}  // namespace servertest
