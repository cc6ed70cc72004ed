/*
 * Checks how an EBStream message stores its content: fields by name, rows by position, and lists
 * under their name attribute. The tests fill a fresh message through its setters and adders, then
 * read it back through the getters or compare the exact XML from ToString. Failures are compared
 * as code strings through RaisedCodes. AddRow and AddList also change the object they are handed,
 * so the caller's own row or list is checked as well as the stored one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ebank/ebstream.h"
#include "test_support.h"

using namespace ebank;
using ebank_test::MakeRow;
using ebank_test::RaisedCodes;

namespace {

TEST(EBStream, NewMessage) {
    EBStream stream;
    EXPECT_EQ(stream.GetName(), "stream");
    EXPECT_EQ(stream.GetEncoding(), "UTF-8");
    EXPECT_TRUE(stream.GetAttributes().empty());
    EXPECT_TRUE(stream.GetFields().empty());
    EXPECT_EQ(stream.GetRowCount(), 0);
    EXPECT_FALSE(stream.HasList("L"));
}

TEST(EBStream, FieldLookupsOfAnAbsentNameStoreNothing) {
    EBStream stream;
    // A lookup that inserted an empty field under the name it was asked for would show up below,
    // both in GetFields and in the written XML.
    EXPECT_EQ(stream.GetValue("absent"), "");
    const Field field = stream.GetField("absent");
    EXPECT_EQ(field.GetName(), "");
    EXPECT_EQ(field.GetValue(), "");
    EXPECT_TRUE(stream.GetFields().empty());
    // So the message can still be written.
    EXPECT_EQ(stream.ToString(), ebank_test::kDeclUtf8 + "<stream/>");
}

TEST(EBStream, FieldsAreStoredByName) {
    EBStream stream;
    stream.SetField("a", "1");
    Field withAttribute("b", "2");
    withAttribute.SetAttribute("t", "x");
    stream.AddField(withAttribute);
    stream.SetField("a", "replaced");
    EXPECT_EQ(stream.GetValue("a"), "replaced");
    EXPECT_EQ(stream.GetField("b").GetAttributes(), (MapString{{"t", "x"}}));

    Row row = MakeRow({{"c", "3"}});
    row.SetField(Field("a", "from row"));
    stream.AddFields(row);
    EXPECT_EQ(stream.GetValue("a"), "from row");
    EXPECT_EQ(stream.GetValue("c"), "3");
    // The fields are a, b and c: the row's a overwrote the stored one instead of becoming a
    // fourth.
    EXPECT_EQ(stream.GetFields().size(), 3u);
}

TEST(EBStream, RowsAreRenamedAndIndexed) {
    EBStream stream;
    Row row = MakeRow({{"A", "1"}});
    // The tag differs from "row" so that the renaming done by AddRow can be seen.
    row.SetName("section");
    stream.AddRow(row);
    EXPECT_EQ(row.GetName(), "row");  // the caller's row too
    EXPECT_EQ(stream.GetRow(0).GetName(), "row");
    EXPECT_EQ(stream.GetRow(0).GetField("A").GetValue(), "1");

    // Valid indexes run from 0 to GetRowCount() - 1. With one row stored, both -1 and 1 raise the
    // same code.
    EXPECT_EQ(RaisedCodes([&] { stream.GetRow(-1); }), "ET10040");
    EXPECT_EQ(RaisedCodes([&] { stream.GetRow(stream.GetRowCount()); }), "ET10040");
}

TEST(EBStream, AddListWithoutANameFailsAndStoresNothing) {
    EBStream stream;
    List list;
    list.SetName("custom");
    list.AddRow(MakeRow({{"a", "1"}}));
    EXPECT_EQ(RaisedCodes([&] { stream.AddList(list); }), "ET10043");
    // The list is renamed and given an empty name attribute before the call fails, so the caller's
    // object is changed although the message is not.
    EXPECT_EQ(list.GetName(), "list");
    EXPECT_EQ(list.GetAttributes(), (MapString{{"name", ""}}));
    EXPECT_FALSE(stream.HasList(""));
    EXPECT_EQ(stream.ToString(), ebank_test::kDeclUtf8 + "<stream/>");
}

TEST(EBStream, AddListNamesItsRowsAndBlanksTheirNames) {
    EBStream stream;
    List list;
    list.SetAttribute("name", "L");
    Row withAttribute = MakeRow({{"a", "1"}});
    withAttribute.SetAttribute("id", "5");
    withAttribute.SetName("item");
    list.AddRow(withAttribute);
    list.AddRow(MakeRow({{"a", "2"}}));
    stream.AddList(list);

    const List& stored = stream.GetList("L");
    ASSERT_EQ(stored.GetRowCount(), 2u);
    EXPECT_EQ(stored.GetRowRefConst(0).GetName(), "row");
    // The row that already had an attribute gains an empty name beside it, while the row without
    // attributes stays bare.
    EXPECT_EQ(stored.GetRowRefConst(0).GetAttributes(), (MapString{{"id", "5"}, {"name", ""}}));
    EXPECT_TRUE(stored.GetRowRefConst(1).GetAttributes().empty());
    // The empty name held in memory is left out of the text, so the first row is written with its
    // id alone.
    EXPECT_EQ(stream.ToString(),
              ebank_test::kDeclUtf8 + "<stream><list name=\"L\"><row id=\"5\"><a>1</a></row><row><a>2</a></row></list></stream>");
}

TEST(EBStream, ASecondListOfTheSameNameReplacesTheFirst) {
    EBStream stream;
    List first;
    first.SetAttribute("name", "L");
    // A merge of the two lists would keep this attribute and end with three rows instead of two.
    first.SetAttribute("extra", "1");
    first.AddRow(MakeRow({{"a", "1"}}));
    stream.AddList(first);

    List second;
    second.SetAttribute("name", "L");
    second.AddRow(MakeRow({{"b", "2"}}));
    second.AddRow(MakeRow({{"b", "3"}}));
    stream.AddList(second);

    const List& stored = stream.GetList("L");
    EXPECT_EQ(stored.GetAttributes(), (MapString{{"name", "L"}}));
    EXPECT_EQ(stored.GetRowCount(), 2u);
    EXPECT_TRUE(stored.GetRowRefConst(0).HasField("b"));
}

TEST(EBStream, ListsAreWalkedInNameOrderOncePerName) {
    EBStream stream;
    for (const char* name : {"b", "B", "a", "b"}) {
        List list;
        list.SetAttribute("name", name);
        stream.AddList(list);
    }
    std::vector<std::string> names;
    for (const auto& entry : stream.GetLists()) names.push_back(entry.first);
    // Four adds leave three entries because b came twice. Names compare by byte value, so B (0x42)
    // comes before a (0x61).
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "b"}));
    EXPECT_TRUE(EBStream().GetLists().empty());
}

TEST(EBStream, AbsentListIsTheEmptyList) {
    EBStream stream;
    // An unknown list name gives a usable empty list, whereas a row index out of range raises an
    // error.
    const List& absent = stream.GetList("none");
    EXPECT_EQ(absent.GetName(), "list");
    EXPECT_EQ(absent.GetRowCount(), 0u);
}

TEST(EBStream, ClearKeepsAttributesNameAndEncoding) {
    EBStream stream;
    stream.SetName("request");
    stream.SetEncoding("GBK");
    stream.SetAttribute("version", "1");
    stream.SetField("a", "1");
    Row row = MakeRow({{"b", "2"}});
    stream.AddRow(row);
    List list;
    list.SetAttribute("name", "L");
    stream.AddList(list);

    // Clear empties the fields, rows and lists only. Code that reuses a message must replace its
    // attributes itself.
    stream.Clear();
    EXPECT_TRUE(stream.GetFields().empty());
    EXPECT_EQ(stream.GetRowCount(), 0);
    EXPECT_FALSE(stream.HasList("L"));
    EXPECT_EQ(stream.GetAttributes(), (MapString{{"version", "1"}}));
    EXPECT_EQ(stream.GetName(), "request");
    EXPECT_EQ(stream.GetEncoding(), "GBK");
}

TEST(EBStream, AssignmentKeepsNameAndEncoding) {
    EBStream source;
    source.SetAttribute("version", "2");
    source.SetField("a", "1");
    Row row = MakeRow({{"b", "2"}});
    // This encoding differs from that of both messages, so the check below can tell a copied row
    // encoding from one taken over from its new owner.
    row.SetEncoding("ISO-8859-1");
    source.AddRow(row);

    EBStream target;
    target.SetName("request");
    target.SetEncoding("GBK");
    // The old field and row are here to be dropped: assignment replaces the content and does not
    // merge it.
    target.SetField("old", "x");
    Row old = MakeRow({{"old", "x"}});
    target.AddRow(old);
    target = source;
    EXPECT_EQ(target.GetName(), "request");
    EXPECT_EQ(target.GetEncoding(), "GBK");
    EXPECT_EQ(target.GetAttributes(), (MapString{{"version", "2"}}));
    EXPECT_EQ(target.GetValue("old"), "");
    EXPECT_EQ(target.GetValue("a"), "1");
    ASSERT_EQ(target.GetRowCount(), 1);
    EXPECT_EQ(target.GetRow(0).GetEncoding(), "ISO-8859-1");  // rows are copied whole
    EXPECT_TRUE(target.GetRow(0).HasField("b"));

    // Copy construction, unlike assignment, takes the name and encoding along, so both messages
    // write the same text.
    EBStream copy(target);
    EXPECT_EQ(copy.GetName(), "request");
    EXPECT_EQ(copy.GetEncoding(), "GBK");
    EXPECT_EQ(copy.ToString(), target.ToString());
}

}  // namespace
