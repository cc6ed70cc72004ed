// The certificate validity notice composed from the stored lists.

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Qnnotice.h"
#include "ebank/exception.h"
#include "ebank/list.h"
#include "tests/ebank/test_support.h"

namespace {

using ebank_test::MakeRow;

// One stored row. The end date is year, month and day run together, as in "20240315".
struct Certificate {
    std::string number;
    std::string type;
    std::string endDate;
};

// Texts that show where each piece goes: "<30>" for "UI12430", and so on.
class FakeSource : public TCertNoticeSource {
public:
    // Dropping the first five characters leaves the number that tells the texts apart, so an
    // expected notice spells out which text stands at which place.
    std::string Text(const std::string& code) override {
        if (code == failingText) throw ebank::TIOException("ET17201", "");
        return "<" + code.substr(5) + ">";
    }

    // Keeps three outcomes apart: false for a list that was never stored, true with no rows for an
    // empty one, and an exception for one that cannot be read.
    bool FindList(const std::string& name, ebank::List& list) override {
        if (name == failingList) throw ebank::TIOException("ET17099", "");
        const auto it = lists.find(name);
        if (it == lists.end()) return false;
        // Starts from a new list so that rows of an earlier call do not stay in the caller's
        // object.
        list = ebank::List();
        for (const Certificate& certificate : it->second) {
            list.AddRow(MakeRow({{"CERTNO", certificate.number},
                                 {"CERTTYPE", certificate.type},
                                 {"CERTENDDATE", certificate.endDate}}));
        }
        return true;
    }

    std::map<std::string, std::vector<Certificate>> lists;
    std::string failingText;
    std::string failingList;
};

struct NoticeCase {
    const char* name;
    std::map<std::string, std::vector<Certificate>> lists;
    std::string expected;
};

class CertNotice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(CertNotice, Composes) {
    FakeSource source;
    source.lists = GetParam().lists;
    EXPECT_EQ(ComposeCertNotice(source), GetParam().expected);
}

// The line for end date "20240315": 37 stands before the year, then 33, 34 and 35 follow year,
// month and day.
const std::string kInPeriod = "<30>A1<31>SM2<37>2024<33>03<34>15<35>";
// Differs from the line above in the text before the year, 32 in place of 37.
const std::string kPassed = "<30>B2<31>RSA<32>2023<33>12<34>01<35>";
// This line carries no date, so a row ending "20230101" and one with an empty date both give it.
const std::string kPeriod = "<30>C3<31>SM2<36>";

// A date needs at least six characters for year and month: "20240" has five and its row is
// dropped, while "202312" is kept with nothing between <34> and <35>. Lines are joined by "\r\n"
// with none after the last. The case names become test names, so they hold only letters.
INSTANTIATE_TEST_SUITE_P(
    Lists, CertNotice,
    ::testing::Values(
        NoticeCase{"NothingStored", {}, ""},
        NoticeCase{"ThreeEmptyLists", {{"CERTINPERIOD", {}}, {"CERTPASSED", {}}, {"CERTPERIOD", {}}}, ""},
        NoticeCase{"OneRowEachInListOrder",
                   {{"CERTPERIOD", {{"C3", "SM2", "20230101"}}},
                    {"CERTPASSED", {{"B2", "RSA", "20231201"}}},
                    {"CERTINPERIOD", {{"A1", "SM2", "20240315"}}}},
                   kInPeriod + "\r\n" + kPassed + "\r\n" + kPeriod},
        NoticeCase{"TypeTrimmedOfBlanks", {{"CERTINPERIOD", {{"A1", "  SM2 ", "20240315"}}}}, kInPeriod},
        NoticeCase{"SixCharacterDateHasNoDay",
                   {{"CERTPASSED", {{"B2", "RSA", "202312"}}}},
                   "<30>B2<31>RSA<32>2023<33>12<34><35>"},
        // One undated row is left out; the rows around it still speak.
        NoticeCase{"ShortDateRowSkipped",
                   {{"CERTINPERIOD", {{"A0", "SM2", "20240"}, {"A1", "SM2", "20240315"}}},
                    {"CERTPASSED", {{"B0", "RSA", ""}, {"B2", "RSA", "20231201"}}}},
                   kInPeriod + "\r\n" + kPassed},
        NoticeCase{"UndatedPeriodRowKept", {{"CERTPERIOD", {{"C3", "SM2", ""}}}}, kPeriod},
        NoticeCase{"OnlyPassedStored", {{"CERTPASSED", {{"B2", "RSA", "20231201"}}}}, kPassed}),
    [](const ::testing::TestParamInfo<NoticeCase>& info) { return std::string(info.param.name); });

// UI12430 is part of the one line this store would give. UI12436 belongs only to the CERTPERIOD
// line, for which nothing is stored, yet failing to read it must still empty the whole notice.
TEST(CertNoticeFailure, UnreadableTextOrListGivesNoNotice) {
    for (const char* failing : {"UI12430", "UI12436"}) {
        FakeSource source;
        source.lists = {{"CERTINPERIOD", {{"A1", "SM2", "20240315"}}}};
        source.failingText = failing;
        EXPECT_EQ(ComposeCertNotice(source), "") << failing;
    }
    FakeSource source;
    source.lists = {{"CERTINPERIOD", {{"A1", "SM2", "20240315"}}}};
    // The CERTINPERIOD row alone would give a full line; the later failure must discard it, so
    // that a partial notice is not returned.
    source.failingList = "CERTPERIOD";  // after lines were composed
    EXPECT_EQ(ComposeCertNotice(source), "");
}

}  // namespace
