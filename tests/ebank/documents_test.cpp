// Element, Field, Row and List as objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ebank/field.h"
#include "ebank/list.h"
#include "ebank/row.h"
#include "test_support.h"

using namespace ebank;
using ebank_test::MakeRow;
using ebank_test::RaisedCodes;

namespace {

// Values come in row order, so the expected lists below also check that a selection keeps the
// order of its source.
std::vector<std::string> ValuesOf(const List& list, const std::string& name) {
    std::vector<std::string> values;
    for (std::size_t i = 0; i < list.GetRowCount(); ++i) {
        values.push_back(list.GetRowRefConst(i).GetField(name).GetValue());
    }
    return values;
}

TEST(Field, NewFieldAndAttributes) {
    Field field;
    EXPECT_EQ(field.GetName(), "");
    EXPECT_EQ(field.GetValue(), "");
    EXPECT_EQ(field.GetEncoding(), "UTF-8");
    EXPECT_TRUE(field.GetAttributes().empty());

    EXPECT_EQ(field.GetAttribute("absent"), "");
    EXPECT_EQ(field.GetAttributes(), (MapString{{"absent", ""}}));  // the lookup inserted it

    field.SetAttribute("a", "1");
    field.SetAttribute("b", "2");
    // Merges rather than replaces: "b" gets the new value, "c" is added, and "a" and "absent"
    // stay.
    field.SetAttributes({{"b", "20"}, {"c", "3"}});
    EXPECT_EQ(field.GetAttributes(), (MapString{{"absent", ""}, {"a", "1"}, {"b", "20"}, {"c", "3"}}));
}

TEST(Field, ValueReferenceCopyClearAndComparison) {
    Field field("A", "1");
    // The value is returned by reference, so appending "23" to "1" changes the field itself.
    field.GetValue() += "23";
    EXPECT_EQ(field.GetValue(), "123");

    field.SetAttribute("k", "v");
    field.SetEncoding("GBK");
    Field copy;
    // Field assignment takes over the encoding as well, unlike that of Row and List, where the
    // target keeps its own.
    copy = field;
    EXPECT_EQ(copy.GetName(), "A");
    EXPECT_EQ(copy.GetValue(), "123");
    EXPECT_EQ(copy.GetEncoding(), "GBK");
    EXPECT_EQ(copy.GetAttributes(), field.GetAttributes());

    // Equality looks at the name alone and respects case: different values are still equal, while
    // "A" and "a" are not.
    EXPECT_TRUE(Field("A", "1") == Field("A", "2"));
    EXPECT_TRUE(Field("A", "1") != Field("a", "1"));

    // Clear leaves the encoding as it was set; it does not go back to UTF-8.
    field.Clear();
    EXPECT_EQ(field.GetName(), "");
    EXPECT_EQ(field.GetValue(), "");
    EXPECT_TRUE(field.GetAttributes().empty());
    EXPECT_EQ(field.GetEncoding(), "GBK");
}

std::string Describe(const Field& field) {
    std::string text = field.GetName() + "|" + field.GetEncoding() + "|" + field.GetValue() + "|";
    for (const auto& [name, value] : field.GetAttributes()) text += name + "=" + value + ";";
    return text;
}

// A copy and its original change apart, whichever of them is changed and
// whether or not it had attributes or an encoding of its own.
TEST(Field, ACopyAndItsOriginalChangeApart) {
    const struct {
        const char* what;
        std::function<void(Field&)> change;
        bool showsOnAPlainField;
    } changes[] = {
        {"name", [](Field& f) { f.SetName("B"); }, true},
        {"attribute", [](Field& f) { f.SetAttribute("k", "changed"); }, true},
        {"attributes", [](Field& f) { f.SetAttributes({{"n", "new"}}); }, true},
        {"attribute looked up", [](Field& f) { f.GetAttribute("absent"); }, true},
        {"encoding", [](Field& f) { f.SetEncoding("UTF-16"); }, true},
        {"encoding back to UTF-8", [](Field& f) { f.SetEncoding("UTF-8"); }, false},
        {"value", [](Field& f) { f.GetValue() += "2"; }, true},
        {"cleared", [](Field& f) { f.Clear(); }, true},
        {"assigned", [](Field& f) { f = Field("Z", "z"); }, true},
        {"moved from", [](Field& f) { Field taken(std::move(f)); }, true},
    };
    for (const bool plain : {true, false}) {
        Field original("A", "1");
        if (!plain) {
            original.SetAttribute("k", "v");
            original.SetEncoding("GBK");
        }
        const std::string before = Describe(original);
        for (const auto& c : changes) {
            const std::string where = std::string(c.what) + (plain ? " of a plain field" : "");
            Field copy(original);
            c.change(copy);
            EXPECT_EQ(Describe(original), before) << where;
            if (c.showsOnAPlainField || !plain) {
                EXPECT_NE(Describe(copy), before) << where;
            }

            Field changed(original);
            const Field kept(changed);
            c.change(changed);
            EXPECT_EQ(Describe(kept), before) << where;
        }
    }
}

// GetField answers a missing name with a nameless field and leaves the row alone. GetValue inserts
// an empty field first, since it must return a reference that the caller can write through.
TEST(Row, LookupsInsertOnlyThroughGetValue) {
    Row row;
    EXPECT_EQ(row.GetName(), "row");
    EXPECT_EQ(row.GetField("x").GetName(), "");
    EXPECT_FALSE(row.HasField("x"));

    EXPECT_EQ(row.GetValue("x"), "");
    EXPECT_TRUE(row.HasField("x"));
    EXPECT_EQ(row.GetField("x").GetName(), "x");

    row.GetValue("x") = "set through the reference";
    EXPECT_EQ(row.GetField("x").GetValue(), "set through the reference");
    EXPECT_EQ(row.FieldValue("x"), "set through the reference");

    // An empty name is refused before anything is inserted, and each accessor raises a code of its
    // own.
    EXPECT_EQ(RaisedCodes([&] { row.GetValue(""); }), "ET10080");
    EXPECT_EQ(RaisedCodes([&] { row.FieldValue(""); }), "ET10081");
    EXPECT_FALSE(row.HasField(""));
}

TEST(Row, FieldsInNameOrder) {
    Row row = MakeRow({{"b", "2"}, {"a", "1"}, {"B", "0"}, {"ab", "3"}});
    EXPECT_EQ(row.GetFieldAt(0).GetName(), "B");  // capitals first
    EXPECT_EQ(row.GetFieldAt(1).GetName(), "a");
    EXPECT_EQ(row.GetFieldAt(2).GetName(), "ab");  // a prefix sorts first
    EXPECT_EQ(row.GetFieldAt(3).GetName(), "b");
    // Positions outside 0 to 3 give a nameless field here, whereas the row accessors of List raise
    // an error.
    EXPECT_EQ(row.GetFieldAt(-1).GetName(), "");
    EXPECT_EQ(row.GetFieldAt(4).GetName(), "");

    // Setting a field whose name is already present replaces its value, so the old one no longer
    // matches.
    row.SetField(Field("a", "replaced"));
    EXPECT_EQ(row.GetField("a").GetValue(), "replaced");
    EXPECT_TRUE(row.HasFieldValue(Field("a", "replaced")));
    EXPECT_FALSE(row.HasFieldValue(Field("a", "1")));
    // A missing field does not count as one with an empty value. SelectRows differs here: its
    // match-all mode accepts a missing field for "".
    EXPECT_FALSE(row.HasFieldValue(Field("zz", "")));
}

// However fields arrive, they are walked in name order with their values.
TEST(Row, FieldsAddedInAnyOrderAndWayAreWalkedInNameOrder) {
    const std::vector<std::string> names = {"b", "ab", "c", "a", "B"};
    const std::function<void(Row&, const std::string&)> ways[] = {
        [](Row& row, const std::string& name) { row.GetValue(name) = name; },
        [](Row& row, const std::string& name) { row.FieldValue(name) = name; },
        [](Row& row, const std::string& name) { row.SetField(Field(name, name)); },
        [](Row& row, const std::string& name) {
            const Field field(name, name);
            row.SetField(field);
        },
    };
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t way = 0; way < std::size(ways); ++way) {
        std::vector<std::string> order = sorted;
        do {
            Row row;
            for (const std::string& name : order) ways[way](row, name);
            std::vector<std::string> walked;
            for (auto it = row.FieldsBegin(); it != row.FieldsEnd(); ++it) {
                walked.push_back(it->first);
                EXPECT_EQ(it->second.GetName(), it->first);
                EXPECT_EQ(it->second.GetValue(), it->first);
            }
            ASSERT_EQ(walked, sorted) << "way " << way << ", first " << order.front();
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST(Row, NameOrderIsByteWiseUnsigned) {
    // Bytes from 0x80 on sort after ASCII; a prefix sorts before its extensions.
    const std::vector<std::string> names = {"\xE5\xBC\xA0", "z", "\x7F", "ab", "a", "\xC3\xA9x", "\xC3\xA9",
                                            "\xC3", "Z\xC3\xA9", "Z~", "abc", "aB"};
    Row row;
    for (const std::string& name : names) row.SetField(Field(name, name));
    std::vector<std::string> expected = names;
    // std::string compares its bytes as unsigned, so the sorted names are a reference for the
    // row's order. Compared as signed characters, 0xC3 would be -61 and come before "a".
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> actual;
    for (auto it = row.FieldsBegin(); it != row.FieldsEnd(); ++it) actual.push_back(it->first);
    EXPECT_EQ(actual, expected);
    // Lookup has to agree with the ordering, so each name must still be found, including those
    // with bytes from 0x80 on.
    for (const std::string& name : names) EXPECT_EQ(row.GetField(name).GetValue(), name);
}

TEST(Row, SameFieldsComparesNamesOnly) {
    // Neither the values nor the order of insertion matter, but the sets of names must be equal: a
    // subset is not enough, and case counts.
    EXPECT_TRUE(MakeRow({{"a", "1"}, {"b", "2"}}).SameFields(MakeRow({{"b", "x"}, {"a", "y"}})));
    EXPECT_FALSE(MakeRow({{"a", "1"}}).SameFields(MakeRow({{"a", "1"}, {"b", "2"}})));
    EXPECT_FALSE(MakeRow({{"a", "1"}}).HasSameFields(MakeRow({{"A", "1"}})));
    EXPECT_TRUE(Row().SameFields(Row()));
}

TEST(Row, AssignmentKeepsTagAndEncodingClearKeepsThemToo) {
    Row target;
    target.SetName("section");
    target.SetEncoding("GBK");
    target.SetAttribute("own", "1");
    target.SetField(Field("old", "1"));

    Row source = MakeRow({{"new", "2"}});
    source.SetAttribute("theirs", "2");
    source.SetEncoding("UTF-16");
    // Assignment replaces the fields and attributes outright, so "old" and "own" disappear, while
    // the tag and encoding of the target stay.
    target = source;
    EXPECT_EQ(target.GetName(), "section");
    EXPECT_EQ(target.GetEncoding(), "GBK");
    EXPECT_EQ(target.GetAttributes(), (MapString{{"theirs", "2"}}));
    EXPECT_FALSE(target.HasField("old"));
    EXPECT_TRUE(target.HasField("new"));

    Row copy(target);  // construction copies everything
    EXPECT_EQ(copy.GetName(), "section");
    EXPECT_EQ(copy.GetEncoding(), "GBK");

    // The content must survive assignment to itself; clearing the target before copying would lose
    // it.
    target = target;
    EXPECT_TRUE(target.HasField("new"));

    target.Clear();
    EXPECT_FALSE(target.HasField("new"));
    EXPECT_TRUE(target.GetAttributes().empty());
    EXPECT_EQ(target.GetName(), "section");
    EXPECT_EQ(target.GetEncoding(), "GBK");
}

TEST(List, AddRowKeepsEveryRowAlike) {
    List list;
    EXPECT_EQ(list.GetName(), "list");
    // A list without rows accepts any row, even one without fields. The first row added then fixes
    // the names that later rows must have.
    EXPECT_TRUE(list.CanAddRow(Row()));

    Row first = MakeRow({{"a", "1"}, {"b", "1"}});
    first.SetName("custom");
    list.AddRow(first);
    EXPECT_EQ(list.GetRow(0).GetName(), "custom");  // the row keeps its tag

    list.AddRow(MakeRow({{"a", "2"}, {"b", "2"}}));
    // Two ways to differ: this row lacks a field, and the next has the right number of fields but
    // one wrong name.
    EXPECT_EQ(RaisedCodes([&] { list.AddRow(MakeRow({{"a", "3"}})); }), "ET10101");
    EXPECT_EQ(RaisedCodes([&] { list.AddRow(MakeRow({{"a", "3"}, {"c", "3"}})); }), "ET10101");
    EXPECT_EQ(list.GetRowCount(), 2u);

    // A first row without fields fixes the set too, so a row with a field is refused afterwards.
    List empty;
    empty.AddRow(Row());
    EXPECT_EQ(RaisedCodes([&] { empty.AddRow(MakeRow({{"a", "1"}})); }), "ET10101");
}

TEST(List, RowAccessorsCheckTheIndex) {
    List list;
    list.AddRow(MakeRow({{"a", "1"}}));
    list.GetRowRef(0).GetValue("a") = "changed";
    EXPECT_EQ(list.GetRowRefConst(0).GetField("a").GetValue(), "changed");

    // Index 1 equals the row count, the first invalid position. The other is the largest
    // std::size_t, which would wrap to 0 in a check that adds one to the index.
    const struct {
        std::size_t index;
    } indexes[] = {{1}, {static_cast<std::size_t>(-1)}};
    for (const auto& c : indexes) {
        EXPECT_EQ(RaisedCodes([&] { list.GetRowRef(c.index); }), "ET10104");
        EXPECT_EQ(RaisedCodes([&] { list.GetRow(c.index); }), "ET10111");
        EXPECT_EQ(RaisedCodes([&] { list.GetRowRefConst(c.index); }), "ET10116");
    }
}

class SelectRowsTest : public ::testing::Test {
protected:
    // "k" identifies each row, while "j" is shared by the first two. The attribute and encoding
    // differ from the defaults so that a selection inheriting them would be noticed.
    void SetUp() override {
        list_.SetAttribute("from", "source");
        list_.SetEncoding("GBK");
        list_.AddRow(MakeRow({{"k", "1"}, {"j", "1"}}));
        list_.AddRow(MakeRow({{"k", "2"}, {"j", "1"}}));
        list_.AddRow(MakeRow({{"k", "3"}, {"j", "2"}}));
    }
    List list_;
};

// Each criterion narrows the result: "j" = "1" leaves rows 1 and 2, and "k" = "2" then leaves only
// the second. A field the rows lack matches "" but not "x", and no criteria at all select every
// row.
TEST_F(SelectRowsTest, MatchAll) {
    const struct {
        Row criteria;
        std::vector<std::string> ks;
    } cases[] = {
        {MakeRow({{"j", "1"}}), {"1", "2"}},
        {MakeRow({{"k", "2"}, {"j", "1"}}), {"2"}},
        {MakeRow({{"m", ""}}), {"1", "2", "3"}},
        {MakeRow({{"m", "x"}}), {}},
        {Row(), {"1", "2", "3"}},
    };
    for (const auto& c : cases) {
        const List selected = list_.SelectRows(c.criteria, true);
        EXPECT_EQ(ValuesOf(selected, "k"), c.ks);
        EXPECT_EQ(selected.GetName(), "list");
        EXPECT_EQ(selected.GetEncoding(), "UTF-8");
        EXPECT_TRUE(selected.GetAttributes().empty());
    }
}

TEST_F(SelectRowsTest, MatchAllOnAMissingFieldGivesItBackEmptyAndLeavesTheListAlone) {
    const List selected = list_.SelectRows(MakeRow({{"m", ""}}), true);
    ASSERT_EQ(selected.GetRowCount(), 3u);
    // The missing field turns up in the selected rows only, so the selection must work on copies
    // of the source rows.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(selected.GetRowRefConst(i).HasField("m"));
        EXPECT_FALSE(list_.GetRowRefConst(i).HasField("m"));
    }
}

TEST_F(SelectRowsTest, MatchAllWithAnEmptyCriteriaName) {
    Row criteria;
    criteria.SetField(Field("", "x"));
    EXPECT_EQ(RaisedCodes([&] { list_.SelectRows(criteria, true); }), "ET10081");
    criteria.SetField(Field("j", "none"));  // "" sorts first, so the rows still remain when it comes
    EXPECT_EQ(RaisedCodes([&] { list_.SelectRows(criteria, true); }), "ET10081");
}

// One matching criterion is enough: row 2 fits by "k" and row 3 by "j", while row 1 fits neither.
// Without criteria nothing can match, so the result is empty, the opposite of match-all.
TEST_F(SelectRowsTest, MatchAny) {
    const struct {
        Row criteria;
        std::vector<std::string> ks;
    } cases[] = {
        {MakeRow({{"k", "2"}, {"j", "2"}}), {"2", "3"}},
        {MakeRow({{"k", "9"}}), {}},
        {Row(), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValuesOf(list_.SelectRows(c.criteria, false), "k"), c.ks);
    }
}

TEST(List, MoveAssignmentTakesRowsAndAttributes) {
    List target;
    target.SetName("section");
    target.AddRow(MakeRow({{"old", "1"}}));
    List source;
    source.SetAttribute("name", "L");
    source.AddRow(MakeRow({{"a", "1"}}));
    source.AddRow(MakeRow({{"a", "2"}}));
    target = std::move(source);
    EXPECT_EQ(target.GetName(), "section");
    EXPECT_EQ(target.GetAttributes(), (MapString{{"name", "L"}}));
    EXPECT_EQ(ValuesOf(target, "a"), (std::vector<std::string>{"1", "2"}));
}

TEST(List, AssignmentAndClear) {
    List target;
    target.SetName("section");
    target.SetEncoding("GBK");
    target.AddRow(MakeRow({{"old", "1"}}));

    List source;
    source.SetAttribute("name", "L");
    Row row = MakeRow({{"a", "1"}});
    row.SetName("item");
    source.AddRow(row);
    // The old row is dropped, so its different field names do not clash with the new ones. The
    // list keeps its own tag and encoding, but the rows arrive with theirs, here "item".
    target = source;
    EXPECT_EQ(target.GetName(), "section");
    EXPECT_EQ(target.GetEncoding(), "GBK");
    EXPECT_EQ(target.GetAttributes(), (MapString{{"name", "L"}}));
    ASSERT_EQ(target.GetRowCount(), 1u);
    EXPECT_EQ(target.GetRow(0).GetName(), "item");
    EXPECT_TRUE(target.GetRow(0).HasField("a"));

    target.Clear();
    EXPECT_EQ(target.GetRowCount(), 0u);
    EXPECT_TRUE(target.GetAttributes().empty());
    EXPECT_EQ(target.GetName(), "section");
    EXPECT_EQ(target.GetEncoding(), "GBK");
}

}  // namespace
