// One store per process: the core's copy of PubInfoIntf (in its own module,
// with the core's copy of the document library) and the main program's copy
// (in this test) talk to the one loaded libPubInfo.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "intf/Pubinfointf.h"
#include "tests/components/component_test_support.h"

namespace {

// Text crosses into the core module as const char* or through a buffer of the caller, and handles
// as void*, so no std::string object passes between the two copies.
struct CoreSide {
    explicit CoreSide(platform::ModuleHandle module)
        : init(Bind<bool (*)(void*)>(module, "CoreSideInit")),
          setValue(Bind<bool (*)(const char*, const char*)>(module, "CoreSideSetValue")),
          getValue(Bind<bool (*)(const char*, char*, std::size_t)>(module, "CoreSideGetValue")),
          setIniValue(
              Bind<bool (*)(const char*, const char*, const char*, const char*)>(module, "CoreSideSetIniValue")),
          setEnvironment(Bind<bool (*)(const char*)>(module, "CoreSideSetEnvironment")),
          getField(Bind<bool (*)(const char*, const char*, char*, std::size_t)>(module, "CoreSideGetField")),
          setHandle(Bind<bool (*)(const char*, void*)>(module, "CoreSideSetHandle")),
          getHandle(Bind<void* (*)(const char*)>(module, "CoreSideGetHandle")) {}

    // Proc appears only in the return type, so each call has to name it. The cast checks nothing:
    // a type in the constructor that differs from the module's function still compiles and goes
    // wrong only when called.
    template <typename Proc>
    static Proc Bind(platform::ModuleHandle module, const char* name) {
        return reinterpret_cast<Proc>(platform::ProcByName(module, name));
    }

    // The module writes into a buffer of this side and gets its size, here 256. A false return
    // becomes "<absent>", which keeps an entry that was never set apart from one that holds empty
    // text.
    std::string Value(const char* name) const {
        char out[256] = {};
        return getValue(name, out, sizeof out) ? out : "<absent>";
    }
    std::string Field(const char* row, const char* field) const {
        char out[256] = {};
        return getField(row, field, out, sizeof out) ? out : "<absent>";
    }

    bool (*init)(void*);
    bool (*setValue)(const char*, const char*);
    bool (*getValue)(const char*, char*, std::size_t);
    bool (*setIniValue)(const char*, const char*, const char*, const char*);
    bool (*setEnvironment)(const char*);
    bool (*getField)(const char*, const char*, char*, std::size_t);
    bool (*setHandle)(const char*, void*);
    void* (*getHandle)(const char*);
};

TEST(StoreAcrossCopies, EntriesOfEitherDeliverableReachTheOther) {
    platform::ModuleHandle pubInfo = componenttest::LoadStaged(PUBINFO_MODULE);
    platform::ModuleHandle coreModule = componenttest::LoadStaged(CORE_SIDE_MODULE);
    ASSERT_TRUE(pubInfo && coreModule);
    const CoreSide core(coreModule);
    ASSERT_TRUE(core.init && core.getHandle);

    // The core starts the store first and fills it.
    ASSERT_TRUE(core.init(pubInfo));
    // The module's own handle serves as a pointer value that the main program's copy can compare
    // later.
    ASSERT_TRUE(core.setHandle("HANDLE_PUBINFO", pubInfo));
    ASSERT_TRUE(core.setValue("NEEDUPDATEPASSWD", "1"));
    ASSERT_TRUE(core.setIniValue("SYSCONFIG_DATA", "Application", "Version", "1.0.0"));
    // One directory goes in here and comes out below as the field ENV.SYSDATA of the row
    // ENVIRONMENT, with its "Bin/../" part unresolved.
    ASSERT_TRUE(core.setEnvironment("/opt/qn/Bin/../SysData/"));

    // The main program finds the store loaded and starts it again.
    platform::ModuleHandle found = platform::FindLoadedModule(PUBINFO_MODULE);
    // Both sides have to hold the same handle. A second instance of the library would have a store
    // of its own, without the entries the core has just made.
    ASSERT_EQ(found, pubInfo);
    PubInfoIntf main;
    // This is the second start of a store that already has content. The expectations after it fail
    // if starting again empties the store.
    main.Init(found);
    EXPECT_EQ(main.GetHandle("HANDLE_PUBINFO"), pubInfo);
    EXPECT_EQ(main.GetValue("NEEDUPDATEPASSWD"), "1");
    EXPECT_EQ(main.GetIniSection("SYSCONFIG_DATA", "Application").GetValue("Version"), "1.0.0");
    EXPECT_EQ(main.GetField("ENVIRONMENT", "ENV.SYSDATA").GetValue(), "/opt/qn/Bin/../SysData/");

    // And the reverse: what the main program stores, the core reads.
    main.SetField("ENVIRONMENT", ebank::Field("ENV.SKIN", "/opt/qn/skin/"));
    // The core reads this back by the entry's name alone, without giving the field name "Key".
    main.SetValue("PATTERN_VERSION", ebank::Field("Key", "繁體"));
    // The value needs 37 bits, so a handle cut to 32 bits on the way would come back as 0x34567890
    // and fail the comparison. The pointer is only compared here, not followed.
    void* const window = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x1234567890ULL));
    main.SetHandle("APPMAINFORMHANDLE", window);
    EXPECT_EQ(core.Field("ENVIRONMENT", "ENV.SKIN"), "/opt/qn/skin/");
    EXPECT_EQ(core.Field("ENVIRONMENT", "ENV.SYSDATA"), "/opt/qn/Bin/../SysData/");
    EXPECT_EQ(core.Value("PATTERN_VERSION"), "繁體");
    EXPECT_EQ(core.getHandle("APPMAINFORMHANDLE"), window);
    EXPECT_EQ(core.Value("NEVER_SET"), "<absent>");
    platform::FreeModule(found);
}

}  // namespace
