// The per-language error table built from the error-text file.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/Qninit.h"
#include "ebank/ini.h"
#include "tests/core/startup_test_support.h"
#include "tests/ebank/test_support.h"

namespace {

using startup_test::IniEntry;
using startup_test::MakeIni;

// Every field of the document as section/key=value, in order.
std::vector<std::string> Contents(const ebank::Ini& ini) {
    // Flattening to strings lets one comparison cover the sections, the values and their order.
    std::vector<std::string> contents;
    for (auto section = ini.SectionsBegin(); section != ini.SectionsEnd(); ++section) {
        for (auto field = section->second.FieldsBegin(); field != section->second.FieldsEnd(); ++field) {
            contents.push_back(section->first + "/" + field->first + "=" + field->second.GetValue());
        }
    }
    return contents;
}

// A source section is an error code and its keys are language names; a target section is a code
// prefix and its keys are whole codes.
struct Case {
    const char* name;
    std::vector<IniEntry> source;
    std::vector<IniEntry> target;  // before
    std::string language;
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the bytes of
// the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ErrorData : public testing::TestWithParam<Case> {};

// The first four characters of a code name its target section, so ED12035 goes to ED12 and the
// two-character AB to AB. A code whose section lacks the language is still added, with an empty
// text.
TEST_P(ErrorData, TakesTheTextsOfTheLanguageByCodePrefix) {
    const Case& c = GetParam();
    // Filled beforehand, because BuildErrorData merges into it: codes from the source replace the
    // old text, others stay.
    ebank::Ini target = MakeIni(c.target);
    BuildErrorData(MakeIni(c.source), target, c.language);
    EXPECT_EQ(Contents(target), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorData,
    testing::Values(
        Case{"OneCodeInEnglish",
             {{"ED12035", "GBK", "简体"}, {"ED12035", "BIG5", "繁體"}, {"ED12035", "ENG", "not found"}},
             {},
             "ENG",
             {"ED12/ED12035=not found"}},
        Case{"CodesOfTwoPrefixes",
             {{"ED12035", "GBK", "a"}, {"ED12036", "GBK", "b"}, {"CF23001", "GBK", "c"}},
             {},
             "GBK",
             {"CF23/CF23001=c", "ED12/ED12035=a", "ED12/ED12036=b"}},
        Case{"ASectionWithoutTheLanguage", {{"ED12035", "GBK", "a"}}, {}, "ENG", {"ED12/ED12035="}},
        Case{"AnyOtherLanguageNameIsTheFieldName", {{"ED12035", "Deutsch", "nicht da"}}, {}, "Deutsch",
             {"ED12/ED12035=nicht da"}},
        Case{"AShortNameIsItsOwnSection", {{"AB", "ENG", "short"}}, {}, "ENG", {"AB/AB=short"}},
        Case{"TheTargetKeepsItsSectionsAndGetsCodesReplaced",
             {{"ED12035", "ENG", "new"}},
             {{"ED12", "ED12035", "old"}, {"ED12", "ED12099", "kept"}, {"UI12", "UI12430", "kept"}},
             "ENG",
             {"ED12/ED12035=new", "ED12/ED12099=kept", "UI12/UI12430=kept"}},
        Case{"AnEmptySourceAddsNothing", {}, {{"ED12", "ED12035", "kept"}}, "", {"ED12/ED12035=kept"}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The one source section is needed: with no section at all, as in AnEmptySourceAddsNothing, an
// empty language raises nothing.
TEST(ErrorData, AnEmptyLanguageFailsOnTheFirstSection) {
    ebank::Ini target;
    EXPECT_EQ(ebank_test::RaisedCodes([&] { BuildErrorData(MakeIni({{"ED12035", "ENG", "x"}}), target, ""); }),
              "ET10080");
}

}  // namespace
