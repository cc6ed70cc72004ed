// The core's token wrapper, bound by name, against the staged libEKAVRO.x86
// and test copies whose start fails or that lack "Uninitialize".

#include <gtest/gtest.h>

#include "core/Cfcaekavrointf.h"
#include "tests/components/component_test_support.h"

namespace {

using componenttest::ThrownBy;

TEST(TokenBinding, StartsTheTokenOrFailsWithOneCode) {
    struct Case {
        const char* what;
        const char* path;
        const char* thrown;
    };
    const Case cases[] = {
        {"token", EKAVRO_MODULE, ""},
        {"start fails", EKAVRO_FAILING, "ex:ET10203"},
        {"no Uninitialize, though it is never called", EKAVRO_WITHOUT_UNINITIALIZE, "ex:ET10203"},
        {"no module", nullptr, "ex:ET10203"},
    };
    for (const Case& c : cases) {
        platform::ModuleHandle module = c.path != nullptr ? componenttest::LoadStaged(c.path) : nullptr;
        EXPECT_EQ(ThrownBy([&] {
                      CFCAEkavroIntf token(module);
                      EXPECT_EQ(token.Module(), module);
                  }),
                  c.thrown)
            << c.what;
    }
}

}  // namespace
