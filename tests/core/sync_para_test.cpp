// The synchronisation step of the login: whatever fails comes back under
// "ED11106", and the component and the channel context it opened are ended
// either way.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Qnlogin.h"
#include "core/Syncparaintf.h"
#include "intf/Qnutil_globals.h"
#include "intf/Safecomintf.h"
#include "platform/module_loader.h"
#include "tests/components/component_test_support.h"
#include "tests/core/core_api_test_support.h"

namespace {

using engine_test::RaisedCodes;

// kInit and kSync are handed to the component stub as numbers, so they must agree with what
// StubSetFailing expects. The test brings about kContext and kNoComponent by other means and never
// passes them to the stub.
enum Failing { kNothing = 0, kInit = 1, kSync = 2, kContext = 3, kNoComponent = 4 };

class SyncStep : public coreapi_test::CoreApiTest {
protected:
    void SetUp() override {
        CoreApiTest::SetUp();
        store_.SetIni("SYSCONFIG_DATA", ebank::Ini());
        store_.SetRow("ENVIRONMENT", ebank::Row());
        store_.SetField("ENVIRONMENT", ebank::Field("ENV.SYSPROP", "/nowhere/SysProp/"));
        store_.SetHandle("HANDLE_PUBINFO", pubInfo_);
        channelModule_ = componenttest::LoadStaged(CHANNEL_STUB_MODULE);
        syncModule_ = componenttest::LoadStaged(SYNCPARA_STUB_MODULE);
        ASSERT_TRUE(channelModule_ && syncModule_);
        // channel_ owns the wrapper and the global only borrows it, so the code under test finds
        // the stub channel where it looks for the real one.
        channel_ = std::make_unique<SafeComIntf>(channelModule_);
        gSafeComIntf = channel_.get();
        refuseContexts_ = Proc<void (*)(bool)>(channelModule_, "StubRefuseContexts");
        contextsEnded_ = Proc<int (*)()>(channelModule_, "StubContextsEnded");
        setFailing_ = Proc<void (*)(int)>(syncModule_, "StubSetFailing");
        unInits_ = Proc<int (*)()>(syncModule_, "StubUnInits");
    }
    void TearDown() override {
        // The switches live in the stub modules rather than in the fixture, so they are put back
        // for the tests that follow.
        setFailing_(kNothing);
        refuseContexts_(false);
        // Both globals are cleared before channel_ is released, so neither is left pointing at a
        // wrapper that no longer exists.
        gSyncParaIntf = nullptr;
        gSafeComIntf = nullptr;
        channel_.reset();
        CoreApiTest::TearDown();
    }

    // The cast cannot check the signature, so P must match the exported function exactly. A
    // missing name is recorded as a failure and null is returned.
    template <typename P>
    static P Proc(platform::ModuleHandle module, const char* name) {
        auto proc = reinterpret_cast<P>(platform::ProcByName(module, name));
        EXPECT_NE(proc, nullptr) << name;
        return proc;
    }

    platform::ModuleHandle channelModule_ = nullptr;
    platform::ModuleHandle syncModule_ = nullptr;
    std::unique_ptr<SafeComIntf> channel_;
    void (*refuseContexts_)(bool) = nullptr;
    int (*contextsEnded_)() = nullptr;
    void (*setFailing_)(int) = nullptr;
    int (*unInits_)() = nullptr;
};

TEST_F(SyncStep, EveryWayOutEndsWhatItStarted) {
    // The counts show the order of the step. A refused context leaves the component untouched (0,
    // 0), while a missing component still ends one context (0, 1), so the context is opened before
    // the component is needed. A component that refuses to start is ended all the same.
    const struct {
        const char* name;
        Failing failing;
        std::string raised;
        int componentEnds;  // UnInit calls of the component
        int contextEnds;    // channel contexts the step ended
    } cases[] = {
        {"synchronised", kNothing, "", 1, 1},
        // The component's whole error text is one item.
        {"component refuses to start", kInit, "ET16301\r\ninit refused|ED11106", 1, 1},
        {"synchronisation fails", kSync, "ET16302\r\nsync refused|ED11106", 1, 1},
        // No context was opened, so none is ended: the caller's own stays.
        {"channel context refused", kContext, "ET16112|thread id|ED11106", 0, 0},
        {"no component", kNoComponent, "CF18020|ED11106", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A wrapper of its own each time, as the start-up makes one.
        SyncParaIntf synchroniser(syncModule_);
        gSyncParaIntf = c.failing == kNoComponent ? nullptr : &synchroniser;
        // The cases without a component failure pass kNothing, which also clears the setting of
        // the case before.
        setFailing_(c.failing == kInit || c.failing == kSync ? c.failing : kNothing);
        refuseContexts_(c.failing == kContext);
        // The stubs count on across all cases, so each case compares only the difference it made
        // itself.
        const int unInitsBefore = unInits_();
        const int contextsBefore = contextsEnded_();

        TQnLogin login;
        EXPECT_EQ(RaisedCodes([&] { login.StartSyncPara(); }), c.raised);
        EXPECT_EQ(unInits_() - unInitsBefore, c.componentEnds);
        EXPECT_EQ(contextsEnded_() - contextsBefore, c.contextEnds);
    }
}

}  // namespace
