// The complexity flag the control computes locally.

#include <gtest/gtest.h>

#include "server/controls/password_rules.h"

namespace {

// Runs passwords and patterns through the complexity check, which gives 0 when the pattern is met
// and 1 otherwise. Length counts characters: "密码密码a1" is 14 bytes in UTF-8 but 6 characters, so it
// fits the range 6 to 12. An empty pattern demands nothing, yet invalid UTF-8 still gives 1.
TEST(ComplexityFlag, ZeroWhenThePatternIsMet) {
    const std::string lettersAndDigits = "^(?=.*[0-9])(?=.*[A-Za-z]).{6,12}$";
    const struct {
        const char* what;
        std::string pattern;
        const char* password;
        int flag;
    } cases[] = {
        {"letters and digits", lettersAndDigits, "abc123", 0},
        {"digits only", lettersAndDigits, "123456", 1},
        {"too short", lettersAndDigits, "ab12", 1},
        {"too long", lettersAndDigits, "abcdef1234567", 1},
        {"length in characters", lettersAndDigits, "密码密码a1", 0},
        {"pattern found anywhere", "[0-9]", "abc1def", 0},
        {"pattern not found", "[0-9]", "abcdef", 1},
        {"no pattern", "", "anything", 0},
        {"invalid pattern is never met", "([a-z", "abc", 1},
        {"invalid UTF-8 is never met", "", "\xff\xfe", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(controls::ComplexityFlag(c.password, c.pattern), c.flag);
    }
    // Tells a broken pattern from an unmet one, which the flag reports alike as 1.
    EXPECT_TRUE(controls::IsValidComplexityPattern(lettersAndDigits));
    EXPECT_FALSE(controls::IsValidComplexityPattern("([a-z"));
}

}  // namespace
