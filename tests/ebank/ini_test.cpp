/*
 * Checks the two documents made of named sections: Ini, whose sections are rows of keys and
 * values, and Iniplus, whose sections are lists of rows. Both file a section under its name
 * attribute and tag the stored object "section", whatever tag it came with. On assignment both
 * take over the source's sections and keep their own encoding, but Ini keeps its own attributes
 * while Iniplus takes the source's.
 */
#include <gtest/gtest.h>

#include "ebank/ini.h"
#include "ebank/iniplus.h"
#include "test_support.h"

using namespace ebank;
using ebank_test::kDeclUtf8;
using ebank_test::RaisedCodes;

namespace {

TEST(Ini, SetValueMakesTheSectionAndReplaces) {
    Ini ini;
    EXPECT_EQ(ini.GetName(), "ini");
    ini.SetValue("APP", "Language", "zh_CN");
    ini.SetValue("APP", "Language", "en");
    EXPECT_EQ(ini.GetField("APP", "Language").GetValue(), "en");
    // The exact text shows one section with one key, so the second SetValue replaced the value and
    // added neither a key nor a section.
    EXPECT_EQ(ini.ToString(), kDeclUtf8 + "<ini><section name=\"APP\"><Language>en</Language></section></ini>");
}

TEST(Ini, LookupsOfMissingSectionsOrKeysChangeNothing) {
    Ini ini;
    ini.SetValue("A", "k", "v");
    EXPECT_EQ(ini.GetField("A", "missing").GetName(), "");
    EXPECT_EQ(ini.GetField("missing", "k").GetName(), "");
    const Row missing = ini.GetSection("missing");
    // Asking a row without fields for position 0 gives a field with an empty name instead of an
    // error.
    EXPECT_EQ(missing.GetFieldAt(0).GetName(), "");
    EXPECT_TRUE(missing.GetAttributes().empty());
    // None of the lookups above created the section or key it asked for.
    EXPECT_EQ(ini.GetSectionNames(), StringVector{"A"});

    const Row present = ini.GetSection("A");
    // GetSection hands out the section tagged "row", although the stored one is tagged "section".
    EXPECT_EQ(present.GetName(), "row");
    EXPECT_EQ(present.GetAttributes(), (MapString{{"name", "A"}}));
    EXPECT_EQ(present.GetField("k").GetValue(), "v");
}

TEST(Ini, AddSectionKeysByTheNameAttribute) {
    Ini ini;
    Row section;
    section.SetAttribute("name", "S");
    // The replacement below has neither this attribute nor the field a, so a merge of the two
    // would be noticed.
    section.SetAttribute("extra", "1");
    section.SetField(Field("a", "1"));
    ini.AddSection(section);

    Row replacement;
    replacement.SetAttribute("name", "S");
    replacement.SetField(Field("b", "2"));
    ini.AddSection(replacement);
    const auto it = ini.FindSection("S");
    ASSERT_NE(it, ini.SectionsEnd());
    EXPECT_EQ(it->second.GetName(), "section");  // whatever the stored object's tag
    EXPECT_EQ(it->second.GetAttributes(), (MapString{{"name", "S"}}));
    EXPECT_FALSE(it->second.HasField("a"));

    Row unnamed;
    unnamed.SetField(Field("c", "3"));
    ini.AddSection(unnamed);
    // AddSection writes the missing name into the caller's row as an empty attribute and files the
    // section under the empty name.
    EXPECT_EQ(unnamed.GetAttributes(), (MapString{{"name", ""}}));
    EXPECT_NE(ini.FindSection(""), ini.SectionsEnd());

    // Stored under the empty name and written without it, it reads back there.
    const Ini reread(ini.ToString());
    EXPECT_EQ(reread.GetField("", "c").GetValue(), "3");
}

TEST(Ini, SectionNamesInByteOrder) {
    Ini ini;
    for (const char* name : {"b", "ab", "a", "B", "\xE4\xB8\xAD"}) {
        ini.SetValue(name, "k", "v");
    }
    // "a" comes before "ab" because a prefix sorts first. The last name starts with byte 0xE4,
    // which is above ASCII only when bytes compare as unsigned; as signed values they would put it
    // first.
    EXPECT_EQ(ini.GetSectionNames(), (StringVector{"B", "a", "ab", "b", "\xE4\xB8\xAD"}));
}

TEST(Ini, AssignmentRebuildsSectionsAndKeepsOwnAttributes) {
    Ini source;
    source.SetAttribute("theirs", "1");
    source.SetValue("S", "k", "v");
    Ini target;
    target.SetAttribute("own", "1");
    target.SetEncoding("GBK");
    target.SetValue("Old", "k", "v");
    target = source;
    // The source's attribute does not arrive and the target's own one stays, while the old section
    // is gone.
    EXPECT_EQ(target.GetAttributes(), (MapString{{"own", "1"}}));
    EXPECT_EQ(target.GetEncoding(), "GBK");
    EXPECT_EQ(target.GetSectionNames(), StringVector{"S"});

    // Clear goes further than assignment and drops the attributes too, leaving the encoding and
    // the name.
    target.Clear();
    EXPECT_TRUE(target.GetSectionNames().empty());
    EXPECT_TRUE(target.GetAttributes().empty());
    EXPECT_EQ(target.GetEncoding(), "GBK");
    EXPECT_EQ(target.GetName(), "ini");
}

TEST(Iniplus, AddSectionAssignmentAndClear) {
    List rows;
    rows.SetAttribute("name", "PAYMENT");
    Row row;
    row.SetField(Field("FieldName", "amount"));
    rows.AddRow(row);

    Iniplus source;
    source.SetAttribute("theirs", "1");
    source.AddSection(rows);
    EXPECT_EQ(source.SectionsBegin()->second.GetName(), "section");
    EXPECT_EQ(source.ToString(), kDeclUtf8 +
                                     "<iniplus theirs=\"1\"><section name=\"PAYMENT\"><row><FieldName>amount</FieldName>"
                                     "</row></section></iniplus>");

    Iniplus target;
    target.SetAttribute("own", "1");
    target.SetEncoding("GBK");
    target = source;
    // Here the attributes are replaced by the source's, the opposite of what Ini does.
    EXPECT_EQ(target.GetAttributes(), (MapString{{"theirs", "1"}}));
    EXPECT_EQ(target.GetEncoding(), "GBK");
    EXPECT_EQ(target.SectionsBegin()->first, "PAYMENT");

    List unnamed;
    target.AddSection(unnamed);
    EXPECT_EQ(unnamed.GetAttributes(), (MapString{{"name", ""}}));
    // The empty name sorts before "PAYMENT", so the new section is now the first one.
    EXPECT_EQ(target.SectionsBegin()->first, "");

    target.Clear();
    EXPECT_EQ(target.SectionsBegin(), target.SectionsEnd());
    EXPECT_TRUE(target.GetAttributes().empty());
    EXPECT_EQ(target.GetName(), "iniplus");
}

TEST(IniAndIniplus, ReadEncodingAndFailures) {
    const Ini declared("<?xml version=\"1.0\" encoding=\"GBK\"?><ini><section name=\"A\"><k>v</k></section></ini>");
    EXPECT_EQ(declared.GetEncoding(), "GBK");
    // Text without a declaration leaves the encoding empty, which tells it apart from a newly made
    // document that starts as UTF-8.
    EXPECT_EQ(Ini("<ini/>").GetEncoding(), "");
    EXPECT_EQ(Ini().GetEncoding(), "UTF-8");
    EXPECT_EQ(Iniplus("<iniplus/>").GetEncoding(), "");

    Ini ini;
    // The root tag must match the type that reads it. Each type has its own code, and an ini
    // document is refused by Iniplus.
    EXPECT_EQ(RaisedCodes([&] { ini.FromString("<other/>"); }), "ET10046");
    Iniplus iniplus;
    EXPECT_EQ(RaisedCodes([&] { iniplus.FromString("<ini/>"); }), "ET10049");
}

}  // namespace
