// Classification of a request's action and the field checks of its rules.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Qntrans.h"
#include "tests/core/engine_test_support.h"

namespace {

using engine_test::FakeServicesTest;
using engine_test::MakeRow;
using engine_test::RaisedCodes;

// Turns an action and a ready-made body into the request document that the tests hand to CDeal.
// The CDeal constructor classifies the action against the TRANSCFG sections of the fake services
// and fetches its rule list; CheckReqData later applies those rules to the same request. An empty
// action leaves the element out altogether, which is how the "no action field" case arises. The
// encoding goes into the XML declaration and nothing is converted here, so a body used with "GBK"
// should stay within ASCII.
ebank::EBStream Request(const std::string& action, const std::string& body, const std::string& encoding = "UTF-8") {
    std::string text = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?><stream>";
    if (!action.empty()) text += "<action>" + action + "</action>";
    return ebank::EBStream(text + body + "</stream>");
}

// Each test starts from the class lists of FakeServicesTest::SetUp: ASTRICT holds QNBATPAY,
// PAYMENT holds QNPAYMNT and QUERY holds QNQRYBAL. No action has a rule list until the test sets
// one.
class Classification : public FakeServicesTest {};

TEST_F(Classification, FirstClassHoldingTheActionWins) {
    // QNDUAL stands in both ASTRICT and QUERY, so the expected ASTRICT shows that the earlier
    // class wins. The assignment replaces the list from SetUp, hence QNBATPAY is repeated here;
    // PAYMENT keeps its SetUp content.
    services.transcfg["ASTRICT"] = engine_test::MakeList({MakeRow({{"action", "QNBATPAY"}}), MakeRow({{"action", "QNDUAL"}})});
    services.transcfg["QUERY"] = engine_test::MakeList({MakeRow({{"action", "QNQRYBAL"}}), MakeRow({{"action", "QNDUAL"}})});
    for (const auto& [action, expected] : std::vector<std::pair<std::string, std::string>>{
             {"QNDUAL", "ASTRICT"}, {"QNPAYMNT", "PAYMENT"}, {"QNQRYBAL", "QUERY"}, {"QNBATPAY", "ASTRICT"}}) {
        // An empty rule list is enough to classify, but the section has to exist: the fake store
        // throws for an unknown section and the constructor would end with ED11305.
        SetRules(action, {});
        CDeal deal(Request(action, ""));
        EXPECT_EQ(deal.GetTransClass(), expected) << action;
        EXPECT_EQ(deal.GetAction(), action);
    }
}

TEST_F(Classification, Failures) {
    // QNPAYMNT alone gets rules. QNQRYBAL is left with a class but no rule section, which the
    // "action without rule list" case depends on.
    SetRules("QNPAYMNT", {});
    const struct {
        const char* label;
        std::string action;
        // A section name that the fake store refuses to read although it is present; empty means
        // no refusal. Naming an action fails the rule lookup, naming a class fails the
        // classification before it.
        std::string failingSection;
        // A failed rule lookup is reported as ED11305 and the store's own text does not show. A
        // failed class lookup passes the store's ET17008 text through unchanged.
        std::string codes;
    } cases[] = {
        {"no action field", "", "", "ED11311"},
        {"action of no class", "QNUNKNWN", "", "ED11311"},
        {"store fails on the action's rules", "QNPAYMNT", "QNPAYMNT", "ED11305"},
        {"action without rule list", "QNQRYBAL", "", "ED11305"},
        // The classes are read in order; the store's own failure ends the search.
        {"store fails on an earlier class", "QNQRYBAL", "PAYMENT", "ET17008 ;_ ;TRANSCFG ;_ ;PAYMENT"},
    };
    for (const auto& c : cases) {
        // The fake services live for the whole test, so a refusal set by one case would otherwise
        // carry over into the next.
        services.failingSections.clear();
        if (!c.failingSection.empty()) services.failingSections.insert(c.failingSection);
        // The deal is built inside the lambda because these errors come from the constructor;
        // CheckReqData is not needed to provoke them.
        EXPECT_EQ(RaisedCodes([&] { CDeal deal(Request(c.action, "")); }), c.codes) << c.label;
    }
}

TEST_F(Classification, RequestKeepsItsDeclaredEncoding) {
    SetRules("QNQRYBAL", {});
    // The body is plain ASCII, so its bytes are the same in UTF-8 and GBK and the declared name is
    // what the test exercises.
    CDeal deal(Request("QNQRYBAL", "<acctNo>1</acctNo>", "GBK"));
    EXPECT_EQ(deal.GetEncoding(), "GBK");
    EXPECT_EQ(deal.GetRequest().GetEncoding(), "GBK");
    EXPECT_EQ(deal.GetRequest().GetValue("acctNo"), "1");
}

// One rule row of each kind; every row of one action has the same fields.
ebank::Row Rule(const std::string& name, const std::string& notNull, const std::string& maxLength) {
    return MakeRow({{"name", name}, {"notNull", notNull}, {"inList", "false"}, {"listName", ""}, {"maxLength", maxLength}});
}
// A rule for a field inside the rows of listName. For such a rule notNull also covers the list
// itself: a mandatory field with the list missing or without rows gives ED11310, while an optional
// field lets a missing list pass.
ebank::Row ListRule(const std::string& listName, const std::string& name, const std::string& notNull,
                    const std::string& maxLength) {
    return MakeRow({{"name", name}, {"notNull", notNull}, {"inList", "true"}, {"listName", listName}, {"maxLength", maxLength}});
}
// A mandatory rule with an extra funcID check. listName is filled in even when inList is "false";
// the top-level cases pass or fail on the plain field, so the name has no effect there. These rows
// carry a field that Rule and ListRule lack, so don't mix them within one case.
ebank::Row FuncRule(const std::string& name, const std::string& inList, const std::string& funcID,
                    const std::string& maxLength) {
    return MakeRow({{"name", name}, {"notNull", "true"}, {"inList", inList}, {"listName", "payList"},
                    {"maxLength", maxLength}, {"funcID", funcID}});
}

// The company's own reference: optional, at most 32 bytes, funcID 4.
ebank::Row ReferenceRule(const std::string& inList) {
    return MakeRow({{"name", "clientRef"}, {"notNull", "false"}, {"inList", inList}, {"listName", "payList"},
                    {"maxLength", "32"}, {"funcID", "4"}});
}

// The account values are wrapped in blanks, a tab and a line break to show trimming in each row.
// The rows have no amount and no memo, which the cases for absent list fields rely on.
const std::string kPayList =
    "<list name=\"payList\"><row><recAcct> 001 </recAcct><recName>甲</recName></row>"
    "<row><recAcct>\t002\r\n</recAcct><recName>乙</recName></row></list>";

class CheckReqData : public FakeServicesTest {};

// Each case runs one rule list over one request and compares two things: the codes raised, and the
// fields as the check left them. The check edits the request while it validates, so both matter.
TEST_F(CheckReqData, RulesAgainstRequests) {
    // Values of the request after the check: a top-level field, or "list/row/field".
    using Values = std::vector<std::pair<std::string, std::string>>;
    // Lengths are counted on the GBK form: 中文 takes 6 bytes in UTF-8 but 4 in GBK, so a limit of 4
    // passes and 3 fails. A character without a GBK form is not rejected at this point, even with
    // a limit of 1. With funcID 1, 2 or 3 the longer host length counts as well: five such
    // characters fit a limit of 10 by GBK length, yet need 12 to pass.
    const struct {
        const char* label;
        // Applied in this order up to the first failure; with two broken rules, swapping them
        // swaps the reported code. The limit is read as a leading number: " 5kg" acts as 5, while
        // "abc" and "" act as 0 and let just an empty value through. A limit of -1 switches the
        // length check off.
        std::vector<ebank::Row> rules;
        std::string body;
        // A failing check yields its detail code followed by ED11307. Length errors repeat the
        // limit as the rule spells it, so " 5kg" appears with its blank and its unit.
        std::string codes;  // "" when the request passes
        // Can be given for failing cases too, since edits made before the error stay: with a blank
        // second row, row 0 is already trimmed to "1". An empty list means that the fields are not
        // looked at.
        Values after;
    } cases[] = {
        {"mandatory value trimmed", {Rule("amount", "true", "17")}, "<amount>  12.50 \t</amount>", "", {{"amount", "12.50"}}},
        {"line breaks and tabs trimmed", {Rule("amount", "true", "17")}, "<amount>\r\n\t7\n</amount>", "", {{"amount", "7"}}},
        {"mandatory blanks only", {Rule("amount", "true", "17")}, "<amount>   </amount>", "ED11306 amount|ED11307", {{"amount", ""}}},
        {"mandatory absent", {Rule("amount", "true", "17")}, "", "ED11306 amount|ED11307", {}},
        {"notNull empty is mandatory", {Rule("amount", "", "17")}, "", "ED11306 amount|ED11307", {}},
        {"notNull other text is mandatory", {Rule("amount", "False", "17")}, "", "ED11306 amount|ED11307", {}},
        {"optional absent is added empty", {Rule("memo", "false", "60")}, "", "", {{"memo", ""}}},
        {"length equal to the limit", {Rule("memo", "false", "5")}, "<memo>abcde</memo>", "", {{"memo", "abcde"}}},
        {"length one over the limit", {Rule("memo", "false", "5")}, "<memo>abcdef</memo>", "ED11313 memo ;5|ED11307", {}},
        {"limit read like atol", {Rule("memo", "false", " 5kg")}, "<memo>abcdef</memo>", "ED11313 memo ; 5kg|ED11307", {}},
        {"limit not a number", {Rule("memo", "false", "abc")}, "<memo>a</memo>", "ED11313 memo ;abc|ED11307", {}},
        {"empty value against no limit", {Rule("memo", "false", "")}, "", "", {{"memo", ""}}},
        {"negative limit never fails", {Rule("memo", "false", "-1")}, "<memo>abcdefghijklmnop</memo>", "", {}},
        {"length counted on the GBK form", {Rule("recName", "true", "4")}, "<recName>中文</recName>", "", {}},
        {"GBK form one over", {Rule("recName", "true", "3")}, "<recName>中文</recName>", "ED11313 recName ;3|ED11307", {}},
        {"no GBK form is the channel's refusal", {Rule("recName", "true", "1")}, "<recName>a\xF0\x9F\x98\x80</recName>",
         "", {}},
        {"list values trimmed", {ListRule("payList", "recAcct", "true", "32")}, kPayList, "",
         {{"payList/0/recAcct", "001"}, {"payList/1/recAcct", "002"}}},
        {"list value empty in a row", {ListRule("payList", "recAcct", "true", "32")},
         "<list name=\"payList\"><row><recAcct> 1 </recAcct></row><row><recAcct> </recAcct></row></list>",
         "ED11315 recAcct|ED11307", {{"payList/0/recAcct", "1"}}},
        {"list field absent in its rows", {ListRule("payList", "amount", "true", "17")}, kPayList, "ED11315 amount|ED11307",
         {{"payList/0/amount", ""}}},
        {"optional list field added to every row", {ListRule("payList", "memo", "false", "17")}, kPayList, "",
         {{"payList/0/memo", ""}, {"payList/1/memo", ""}}},
        {"mandatory list missing", {ListRule("payList", "recAcct", "true", "32")}, "", "ED11310|ED11307", {}},
        {"mandatory list without rows", {ListRule("payList", "recAcct", "true", "32")}, "<list name=\"payList\"/>",
         "ED11310|ED11307", {}},
        {"optional list missing", {ListRule("payList", "recAcct", "false", "32")}, "", "", {}},
        {"list value too long", {ListRule("payList", "recAcct", "true", "3")},
         "<list name=\"payList\"><row><recAcct>123</recAcct></row><row><recAcct>1234</recAcct></row></list>",
         "ED11314 recAcct ;3|ED11307", {}},
        {"first failing rule wins", {Rule("amount", "true", "17"), Rule("memo", "false", "1")}, "<memo>too long</memo>",
         "ED11306 amount|ED11307", {}},
        {"rules in row order", {Rule("memo", "false", "1"), Rule("amount", "true", "17")}, "<memo>too long</memo>",
         "ED11313 memo ;1|ED11307", {}},
        // Five double-byte characters: 10 bytes, 12 on the host.
        {"funcID 1 host length", {FuncRule("recName", "false", "1", "10")}, "<recName>中华人民共</recName>", "ED11316|ED11307", {}},
        {"funcID 2 host length", {FuncRule("recName", "false", "2", "10")}, "<recName>中华人民共</recName>", "ED11317|ED11307", {}},
        {"funcID 3 host length", {FuncRule("recName", "false", "3", "10")}, "<recName>中华人民共</recName>", "ED11318|ED11307", {}},
        {"funcID by its first character", {FuncRule("recName", "false", "2x", "10")}, "<recName>中华人民共</recName>",
         "ED11317|ED11307", {}},
        {"funcID within the host length", {FuncRule("recName", "false", "1", "12")}, "<recName>中华人民共</recName>", "", {}},
        {"funcID 0 adds no check", {FuncRule("recName", "false", "0", "10")}, "<recName>中华人民共</recName>", "", {}},
        {"funcID empty adds no check", {FuncRule("recName", "false", "", "10")}, "<recName>中华人民共</recName>", "", {}},
        {"funcID other adds no check", {FuncRule("recName", "false", "9", "10")}, "<recName>中华人民共</recName>", "", {}},
        {"funcID on list values", {FuncRule("recName", "true", "2", "10")},
         "<list name=\"payList\"><row><recName>中</recName></row><row><recName>中华人民共</recName></row></list>",
         "ED11317|ED11307", {}},
        {"funcID 4 letters, digits, - and _", {ReferenceRule("false")}, "<clientRef>ERP-2027_01z</clientRef>", "", {}},
        {"funcID 4 optional and absent", {ReferenceRule("false")}, "", "", {}},
        {"funcID 4 space inside", {ReferenceRule("false")}, "<clientRef>ERP 1</clientRef>", "ED11319 clientRef|ED11307", {}},
        {"funcID 4 dot", {ReferenceRule("false")}, "<clientRef>a.b</clientRef>", "ED11319 clientRef|ED11307", {}},
        {"funcID 4 letter outside ASCII", {ReferenceRule("false")}, "<clientRef>单号1</clientRef>",
         "ED11319 clientRef|ED11307", {}},
        {"funcID 4 full-width digit", {ReferenceRule("false")}, "<clientRef>１</clientRef>", "ED11319 clientRef|ED11307", {}},
        {"funcID 4 33 characters", {ReferenceRule("false")}, "<clientRef>" + std::string(33, 'a') + "</clientRef>",
         "ED11313 clientRef ;32|ED11307", {}},
        {"funcID 4 on list values", {ReferenceRule("true")},
         "<list name=\"payList\"><row><clientRef>R-1</clientRef></row><row><clientRef>R/2</clientRef></row></list>",
         "ED11319 clientRef|ED11307", {}},
        {"no rules", {}, "<memo> kept </memo>", "", {{"memo", " kept "}}},
    };
    for (const auto& c : cases) {
        // Starts from an empty but present list, so that no rule of the previous case remains and
        // the "no rules" case still gets past the constructor. The rows are added singly because
        // SetRules takes an initializer list, not a vector. They must be in place before the deal
        // is built, as its constructor looks the list up.
        services.transcfg["QNPAYMNT"] = ebank::List();
        for (const ebank::Row& rule : c.rules) services.transcfg["QNPAYMNT"].AddRow(rule);
        // Built outside RaisedCodes on purpose: an error from the constructor then fails the test
        // instead of passing for a result of the field check.
        CDeal deal(Request("QNPAYMNT", c.body));
        EXPECT_EQ(RaisedCodes([&] { deal.CheckReqData(); }), c.codes) << c.label;
        // Read after the check, so it shows the trimmed values and the fields that were added
        // empty.
        const ebank::EBStream& request = deal.GetRequest();
        for (const auto& [where, value] : c.after) {
            const std::size_t slash = where.find('/');
            if (slash == std::string::npos) {
                const ebank::MapField fields = request.GetFields();
                // Presence is asserted apart from the value. For an optional field expected to be
                // empty, comparing the text alone would not prove that the check had added it.
                ASSERT_TRUE(fields.count(where)) << c.label << ": " << where;
                EXPECT_EQ(request.GetValue(where), value) << c.label << ": " << where;
                continue;
            }
            // For "payList/1/recAcct" the slashes are at 7 and 9: the list name is the first 7
            // characters, the row number is the one character at 8, and the field name starts at
            // 10.
            const std::size_t second = where.find('/', slash + 1);
            const ebank::List& list = request.GetList(where.substr(0, slash));
            const std::size_t row = std::stoul(where.substr(slash + 1, second - slash - 1));
            // Guards the row access below. A failed ASSERT leaves the whole test, so the remaining
            // cases are not run.
            ASSERT_LT(row, list.GetRowCount()) << c.label;
            const ebank::Row& target = list.GetRowRefConst(row);
            ASSERT_TRUE(target.HasField(where.substr(second + 1))) << c.label << ": " << where;
            EXPECT_EQ(target.GetField(where.substr(second + 1)).GetValue(), value) << c.label << ": " << where;
        }
    }
}

// Covers rule rows that lack a column, as opposed to holding an empty one. A missing notNull
// counts as mandatory, a missing inList as a top-level field, and a missing maxLength as a limit
// of 0.
TEST_F(CheckReqData, RuleRowsWithoutSomeFields) {
    const struct {
        const char* label;
        ebank::Row rule;
        std::string body;
        // Without maxLength the error text ends right after the separator, because there is no
        // limit to quote. The value "x" has length 1 and exceeds 0, whereas the absent memo is
        // empty and passes.
        std::string codes;
    } cases[] = {
        {"without notNull: mandatory", MakeRow({{"name", "amount"}, {"inList", "false"}, {"maxLength", "17"}}), "",
         "ED11306 amount|ED11307"},
        {"without inList: top-level", MakeRow({{"name", "amount"}, {"notNull", "true"}, {"maxLength", "17"}}),
         "<amount>5</amount>", ""},
        {"without maxLength: every value too long", MakeRow({{"name", "memo"}, {"notNull", "false"}}), "<memo>x</memo>",
         "ED11313 memo ;|ED11307"},
        {"without maxLength: empty value passes", MakeRow({{"name", "memo"}, {"notNull", "false"}}), "", ""},
    };
    for (const auto& c : cases) {
        // Each case installs a list of one row, so the differing sets of columns never meet in the
        // same list.
        SetRules("QNPAYMNT", {c.rule});
        CDeal deal(Request("QNPAYMNT", c.body));
        EXPECT_EQ(RaisedCodes([&] { deal.CheckReqData(); }), c.codes) << c.label;
    }
}

}  // namespace
