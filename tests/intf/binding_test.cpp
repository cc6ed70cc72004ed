// Binding codes and exception forms of the wrappers, against the staged
// components and test copies that lack one entry point.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "intf/Cryptintf.h"
#include "intf/Errorintf.h"
#include "intf/Pubinfointf.h"
#include "intf/Translateintf.h"
#include "tests/components/component_test_support.h"

namespace {

using componenttest::ThrownBy;

platform::ModuleHandle Load(const char* path) { return componenttest::LoadStaged(path); }

// Each case binds one wrapper and names what it throws: "ex:" a TException,
// "io:" a TIOException with detail "", "" nothing.
TEST(WrapperBinding, EveryMissingEntryPointHasItsWrappersCode) {
    // The bind step holds both the construction and the Init, so a throw from either one lands
    // inside ThrownBy. CryptIntf binds in its constructor; the other wrappers bind in Init.
    struct Case {
        const char* what;
        std::function<void()> bind;
        const char* thrown;
    };
    // The store and crypt wrappers give one code for each failure listed, while translate and
    // error tell a null module (CF19001, CF23001) from a module that lacks an entry point
    // (CF19002, CF23002). Reserved ordinals count as well: a module without one is refused. In the
    // last row the module is complete and the null given to Init is refused, hence the third code,
    // CF23003.
    const Case cases[] = {
        {"store", [] { PubInfoIntf().Init(Load(PUBINFO_MODULE)); }, ""},
        {"store without its start (1)", [] { PubInfoIntf().Init(Load(PUBINFO_WITHOUT_1)); }, "ex:CF15001"},
        {"store without a reserved ordinal (9)", [] { PubInfoIntf().Init(Load(PUBINFO_WITHOUT_9)); },
         "ex:CF15001"},
        {"store without the last ordinal bound (124)", [] { PubInfoIntf().Init(Load(PUBINFO_WITHOUT_124)); },
         "ex:CF15001"},
        {"crypt", [] { CryptIntf crypt(Load(CRYPT_MODULE)); }, ""},
        {"crypt without encryption (2)", [] { CryptIntf crypt(Load(CRYPT_WITHOUT_2)); }, "ex:CF22001"},
        {"crypt without a module", [] { CryptIntf crypt(nullptr); }, "ex:CF22001"},
        {"translate", [] { TranslateIntf(Load(TRANSLATE_MODULE)).Init(Load(PUBINFO_MODULE)); }, ""},
        {"translate without a module", [] { TranslateIntf(nullptr).Init(Load(PUBINFO_MODULE)); }, "io:CF19001"},
        {"translate without a reserved ordinal (5)",
         [] { TranslateIntf(Load(TRANSLATE_WITHOUT_5)).Init(Load(PUBINFO_MODULE)); }, "io:CF19002"},
        {"error", [] { ErrorIntf(Load(ERROR_MODULE)).Init(Load(PUBINFO_MODULE)); }, ""},
        {"error without a module", [] { ErrorIntf(nullptr).Init(Load(PUBINFO_MODULE)); }, "io:CF23001"},
        {"error without a reserved ordinal (6)",
         [] { ErrorIntf(Load(ERROR_WITHOUT_6)).Init(Load(PUBINFO_MODULE)); }, "io:CF23002"},
        {"error refusing to start", [] { ErrorIntf(Load(ERROR_MODULE)).Init(nullptr); }, "io:CF23003"},
    };
    for (const Case& c : cases) EXPECT_EQ(ThrownBy(c.bind), c.thrown) << c.what;
}

TEST(WrapperBinding, AnUnboundWrapperRefusesCallsWithItsCode) {
    PubInfoIntf store;
    EXPECT_EQ(ThrownBy([&] { store.Init(Load(PUBINFO_WITHOUT_9)); }), "ex:CF15001");
    EXPECT_FALSE(store.IsBound());
    // After the failed Init a call repeats the binding code, so a caller that missed the first
    // exception meets the same one here.
    EXPECT_EQ(ThrownBy([&] { store.GetValue("X"); }), "ex:CF15001");
    EXPECT_EQ(ThrownBy([&] { store.UnInit(); }), "");  // nothing to leave

    // Init is not called at all here; the null module alone decides the code, CF19001 as in the
    // table above.
    TranslateIntf translate(nullptr);
    EXPECT_EQ(ThrownBy([&] { translate.Translate("UI12430"); }), "io:CF19001");
}

// A refused start leaves the error wrapper unbound, but its lookups still
// answer: the start-up loader takes the text of its own failure from them.
TEST(WrapperBinding, ErrorLookupsWorkAfterARefusedStart) {
    ErrorIntf errors(Load(ERROR_MODULE));
    EXPECT_EQ(ThrownBy([&] { errors.Init(nullptr); }), "io:CF23003");
    EXPECT_FALSE(errors.IsBound());
    ASSERT_TRUE(errors.CanLookUp());
    // A code without a text of its own gets a general sentence with the code in brackets, not an
    // empty string.
    EXPECT_EQ(errors.GetText("ED12058", 1), "未知的错误代码 (ED12058)");
}

TEST(WrapperBinding, ASecondInitOfABoundWrapperDoesNothing) {
    PubInfoIntf store;
    store.Init(Load(PUBINFO_MODULE));
    // The null would replace the module if a second Init did any work, so the quiet return and the
    // unchanged handle below show that the argument is ignored.
    EXPECT_EQ(ThrownBy([&] { store.Init(nullptr); }), "");
    EXPECT_TRUE(store.IsBound());
    // This comparison relies on loading the same path twice giving the same handle.
    EXPECT_EQ(store.Module(), Load(PUBINFO_MODULE));

    TranslateIntf translate(Load(TRANSLATE_MODULE));
    translate.Init(Load(PUBINFO_MODULE));
    EXPECT_EQ(ThrownBy([&] { translate.Init(nullptr); }), "");
    EXPECT_TRUE(translate.IsBound());
}

}  // namespace
