/*
 * Checks how text fragments are merged and how the merged entries become a table. MergeFragments
 * is run on fixture files, and both of its results are compared: the entries by code and the
 * problems in the order they were found. BuildTable is given entries made by hand, and its output
 * is read back through ebank::Ini, so writing and reading are tested together.
 */
#include "tools/qntexttable/text_table.h"

#include <gtest/gtest.h>

namespace {

const std::string kFixture = QN_TEXT_FIXTURE_DIR;

TEST(TextTable, CodeSyntax) {
    for (const char* code : {"ED12035", "ET16100", "CF21001", "ED11A01", "AAAAAAA", "FRNF009", "UI12430"}) {
        EXPECT_TRUE(texttable::IsCode(code)) << code;
    }
    // Each refused text breaks the form in one way: empty, six characters, eight, small letters, a
    // leading digit, a blank, a dash.
    for (const char* text : {"", "ED1203", "ED120355", "ed12035", "1D12035", "ED 2035", "ED1203-"}) {
        EXPECT_FALSE(texttable::IsCode(text)) << text;
    }
}

TEST(TextTable, FirstFragmentWinsAndBadLinesAreReported) {
    std::vector<texttable::Problem> problems;
    // The order of the paths is part of the test: ED00002 is in both files, and the text of
    // first.tsv must be kept.
    const auto entries =
        texttable::MergeFragments({kFixture + "/first.tsv", kFixture + "/second.tsv"}, problems);

    std::vector<std::string> codes;
    for (const auto& [code, entry] : entries) codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<std::string>{"ED00001", "ED00002", "ET00006"}));
    EXPECT_EQ(entries.at("ED00002").texts.english, "second");
    EXPECT_EQ(entries.at("ET00006").texts.english, "sixth");  // CRLF line end dropped

    std::vector<std::pair<int, std::string>> reported;
    // Cuts the folder off so that the expected names do not depend on where the fixtures are.
    // Without a slash, npos + 1 is 0 and the name stays whole.
    for (const auto& p : problems) reported.emplace_back(p.line, p.source.substr(p.source.find_last_of('/') + 1));
    const std::vector<std::pair<int, std::string>> expected = {
        {4, "first.tsv"},   // malformed code
        {1, "second.tsv"},  // duplicate of first.tsv
        {2, "second.tsv"},  // three fields
        {3, "second.tsv"},  // blank before the code
        {4, "second.tsv"},  // empty text
    };
    EXPECT_EQ(reported, expected);
    // Index 1 is the duplicate, the second problem in the list above.
    EXPECT_NE(texttable::Describe(problems[1]).find("ED00002 is already in"), std::string::npos);
}

TEST(TextTable, MissingFragmentIsReportedForTheWholeFile) {
    std::vector<texttable::Problem> problems;
    EXPECT_TRUE(texttable::MergeFragments({kFixture + "/absent.tsv"}, problems).empty());
    ASSERT_EQ(problems.size(), 1u);
    // Line numbers start at 1, so 0 marks a problem of the file itself.
    EXPECT_EQ(problems[0].line, 0);
}

TEST(TextTable, TableReadsBackWithOneFieldPerLanguage) {
    std::map<std::string, texttable::Entry> entries;
    // The texts stand in the order Simplified Chinese, Traditional Chinese, English, read back
    // below as GBK, BIG5 and ENG. The angle brackets, ampersand and quotes show that markup
    // characters survive the round trip.
    entries["ED12035"] = {"ED12035", {"配置库 <缺失> & \"x\"", "配置庫", "Store missing"}, "a.tsv", 1};
    entries["UI12430"] = {"UI12430", {"证书", "憑證", "Certificate "}, "a.tsv", 2};
    const ebank::Ini table(texttable::BuildTable(entries).ToString());
    EXPECT_EQ(table.GetSectionNames(), (ebank::StringVector{"ED12035", "UI12430"}));
    EXPECT_EQ(table.GetField("ED12035", "GBK").GetValue(), "配置库 <缺失> & \"x\"");
    EXPECT_EQ(table.GetField("ED12035", "BIG5").GetValue(), "配置庫");
    EXPECT_EQ(table.GetField("ED12035", "ENG").GetValue(), "Store missing");
    EXPECT_EQ(table.GetField("UI12430", "ENG").GetValue(), "Certificate ");  // blanks are kept
}

}  // namespace
