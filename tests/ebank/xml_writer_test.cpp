// Written text: exact forms, order, escaping, and names that must not pass.

#include <gtest/gtest.h>

#include "ebank/ebstream.h"
#include "ebank/field.h"
#include "ebank/ini.h"
#include "ebank/iniplus.h"
#include "ebank/list.h"
#include "ebank/xml_writer.h"
#include "test_support.h"

using namespace ebank;
using ebank_test::kDeclUtf8;
using ebank_test::MakeRow;
using ebank_test::RaisedCodes;

namespace {

// Attributes, fields and lists come out sorted by name, while rows keep the order in which they
// were added. So z, a is written as a, z and list Z follows A, but the row holding 1 stays first
// because it was added first.
TEST(XmlWriter, MessageOrderFieldsThenRowsThenLists) {
    EBStream stream;
    stream.SetAttribute("z", "1");
    stream.SetAttribute("a", "2");
    // An attribute with an empty value is left out of the start tag, whereas the empty field k
    // below is still written, as `<k/>`.
    stream.SetAttribute("empty", "");
    stream.SetField("b", "2");
    stream.SetField("a", "1");
    Row second = MakeRow({{"r", "2"}});
    Row first = MakeRow({{"r", "1"}});
    stream.AddRow(first);
    stream.AddRow(second);
    List z;
    z.SetAttribute("name", "Z");
    List a;
    a.SetAttribute("name", "A");
    a.AddRow(MakeRow({{"k", ""}}));
    stream.AddList(z);
    stream.AddList(a);

    EXPECT_EQ(stream.ToString(), kDeclUtf8 +
                                     "<stream a=\"2\" z=\"1\"><a>1</a><b>2</b><row><r>1</r></row><row><r>2</r></row>"
                                     "<list name=\"A\"><row><k/></row></list><list name=\"Z\"/></stream>");
    EXPECT_EQ(stream.ToString(), stream.ToString());  // nothing of one writing stays for the next
}

// Each shape is written as a document of its own. Values go in out of order on purpose: field b
// before a, and section B before A, so the expected text also pins the sorting.
TEST(XmlWriter, EachShape) {
    Field field("f", "v");
    field.SetAttribute("t", "1");
    Row row = MakeRow({{"b", "2"}});
    row.SetField(Field("a", "1"));
    List list;
    list.AddRow(MakeRow({{"x", "1"}}));
    list.AddRow(MakeRow({{"x", "2"}}));
    Ini ini;
    ini.SetAttribute("v", "1");
    ini.SetValue("B", "k", "2");
    ini.SetValue("A", "k", "1");
    Iniplus iniplus;
    // A section of an Iniplus is an ordinary List identified by its name attribute; it comes out
    // under the tag section, not list.
    List section;
    section.SetAttribute("name", "S");
    section.AddRow(MakeRow({{"c", "3"}}));
    iniplus.AddSection(section);

    const struct {
        const char* what;
        std::string text;
        std::string expected;
    } cases[] = {
        {"field", field.ToString(), "<f t=\"1\">v</f>"},
        {"empty field", Field("f", "").ToString(), "<f/>"},
        {"row", row.ToString(), "<row><a>1</a><b>2</b></row>"},
        {"list", list.ToString(), "<list><row><x>1</x></row><row><x>2</x></row></list>"},
        {"empty list", List().ToString(), "<list/>"},
        {"ini", ini.ToString(), "<ini v=\"1\"><section name=\"A\"><k>1</k></section><section name=\"B\"><k>2</k></section></ini>"},
        {"empty ini", Ini().ToString(), "<ini/>"},
        {"iniplus", iniplus.ToString(), "<iniplus><section name=\"S\"><row><c>3</c></row></section></iniplus>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, kDeclUtf8 + c.expected) << c.what;
    }
}

// SetEncoding changes only the label in the declaration and never converts the bytes. An empty
// encoding drops the label altogether.
TEST(XmlWriter, DeclarationNamesTheDocumentsEncoding) {
    Field field("f", "\xE4\xB8\xAD");
    field.SetEncoding("GBK");
    EXPECT_EQ(field.ToString(), "<?xml version=\"1.0\" encoding=\"GBK\"?><f>\xE4\xB8\xAD</f>");  // raw UTF-8
    field.SetEncoding("");
    EXPECT_EQ(field.ToString(), "<?xml version=\"1.0\"?><f>\xE4\xB8\xAD</f>");
    // The quote would end the encoding value early, so the whole writing fails, with the same code
    // as a bad element name in a Field.
    field.SetEncoding("bad\"name");
    EXPECT_EQ(RaisedCodes([&] { field.ToString(); }), "ET10045");
}

// Each value makes the round trip both as text and as an attribute. Parsers turn a raw CR LF into
// LF, and raw tabs and line ends in attributes into blanks, so such characters survive only when
// written as references. Likewise "&#38;" must come back as five characters, not as "&".
TEST(XmlWriter, TextAndAttributesAreEscapedAndReadBackUnchanged) {
    const std::string values[] = {
        "<a&b>\"'", "&#38;", "]]>", "\x7F~ ", "x\r\ny\rz\n", "\ttab\t", "  ", "&amp;", "\xE4\xB8\xAD\xE6\x96\x87", "<!-- not a comment -->",
    };
    for (const auto& value : values) {
        Field field("f", value);
        field.SetAttribute("k", value);
        const std::string text = field.ToString();
        EXPECT_EQ(text.find("<!--"), std::string::npos) << text;
        const Field reread(text);
        EXPECT_EQ(reread.GetValue(), value) << text;
        EXPECT_EQ(reread.GetAttributes(), (MapString{{"k", value}})) << text;
    }
    Field field("f", "<a&b>\"'");
    field.SetAttribute("k", "<a&b>\"'");
    // The double quote is escaped only inside an attribute, where it would end the value; the
    // apostrophe is left alone in both places.
    EXPECT_EQ(field.ToString(), kDeclUtf8 + "<f k=\"&lt;a&amp;b&gt;&quot;'\">&lt;a&amp;b&gt;\"'</f>");
}

// A namespace declaration set by a caller is written, but read back it is no
// attribute; the prefixed attributes read back under their qualified names.
TEST(XmlWriter, NamespaceDeclarationsAreWrittenButNotReadBack) {
    EBStream stream;
    // The declaration on the root covers p:k beside it and p:t on the nested field; without it
    // both names would be refused as undeclared. The prefix xml is predefined and needs none.
    stream.SetAttribute("xmlns:p", "urn:p");
    stream.SetAttribute("p:k", "1");
    Field field("a", "v");
    field.SetAttribute("p:t", "2");
    field.SetAttribute("xml:lang", "zh");
    stream.AddField(field);
    const std::string text = stream.ToString();
    EXPECT_EQ(text, kDeclUtf8 + "<stream p:k=\"1\" xmlns:p=\"urn:p\"><a p:t=\"2\" xml:lang=\"zh\">v</a></stream>");
    const EBStream reread(text);
    EXPECT_EQ(reread.GetAttributes(), (MapString{{"p:k", "1"}}));
    EXPECT_EQ(reread.GetField("a").GetAttributes(), (MapString{{"p:t", "2"}, {"xml:lang", "zh"}}));
}

TEST(XmlWriter, InvalidNamesAndTextFailTheWriting) {
    const struct {
        const char* what;
        std::string name;
        MapString attributes;
        // The NUL case passes its length explicitly, since a string built from the bare literal
        // would stop at the NUL and hold just "x".
        std::string value;
    } cases[] = {
        {"empty element name", "", {}, "v"},
        {"digit first", "1a", {}, "v"},
        {"blank inside", "a b", {}, "v"},
        {"markup in the name", "a><b", {}, "v"},
        {"undeclared element prefix", "p:a", {}, "v"},
        {"empty attribute name", "a", {{"", "v"}}, "v"},
        {"attribute name with a blank", "a", {{"k k", "v"}}, "v"},
        {"attribute name with a quote", "a", {{"k\"", "v"}}, "v"},
        {"undeclared attribute prefix", "a", {{"p:k", "v"}}, "v"},
        {"xmlns-like name", "a", {{"xmlnsk", "v"}}, "v"},
        {"prefix xmlns declared", "a", {{"xmlns:xmlns", "urn:x"}}, "v"},
        {"control character in text", "a", {}, "x\x01y"},
        {"NUL in text", "a", {}, std::string("x\0y", 3)},
        {"escape character after an escaped one", "a", {}, "&\x1B"},
        {"control character in an attribute", "a", {{"k", "\x1F"}}, "v"},
        {"invalid UTF-8 in text", "a", {}, "\xFF"},
        {"invalid UTF-8 in a name", "\xC3", {}, "v"},
        {"encoded surrogate", "a", {}, "\xED\xA0\x80"},
    };
    for (const auto& c : cases) {
        Field field(c.name, c.value);
        field.SetAttributes(c.attributes);
        std::string text = "untouched";
        // A failed writing returns false and leaves the caller's string as it was, so no
        // half-written text gets out.
        EXPECT_FALSE(WriteFieldXml(field, text)) << c.what;
        EXPECT_EQ(text, "untouched") << c.what;

        EBStream stream;
        stream.AddField(field);
        // Inside a message the same bad field fails the whole message, under the message's code
        // and not the field's ET10045.
        EXPECT_EQ(RaisedCodes([&] { stream.ToString(); }), "ET10017") << c.what;
    }
}

TEST(XmlWriter, NamesThatPass) {
    // The middle dot is allowed inside a name but not at its start. Its literal is split because
    // "b" would otherwise be read as another hex digit of the escape.
    for (const std::string name : {"a", "_a", "a-b.c_1", "\xE5\x90\x8D\xE5\xAD\x97", "A\xC2\xB7" "b"}) {
        Field field(name, "v");
        field.SetAttribute("k", "");  // empty: left out, however it is named
        field.SetAttribute("", "");
        EXPECT_EQ(field.ToString(), kDeclUtf8 + "<" + name + ">v</" + name + ">") << name;
    }
}

// Setters accept bad names without complaint; only ToString raises. The code follows the document
// being written, even where the bad name sits deeper, as in a section's key.
TEST(XmlWriter, EachDocumentRaisesItsOwnCode) {
    Row row;
    row.SetName("bad name");
    List list;
    list.SetName("");
    Ini ini;
    ini.SetValue("S", "bad key", "v");
    Iniplus iniplus;
    List section;
    section.SetAttribute("name", "S");
    section.AddRow(MakeRow({{"bad key", "v"}}));
    iniplus.AddSection(section);

    EXPECT_EQ(RaisedCodes([&] { Field("", "v").ToString(); }), "ET10045");
    EXPECT_EQ(RaisedCodes([&] { row.ToString(); }), "ET10058");
    EXPECT_EQ(RaisedCodes([&] { list.ToString(); }), "ET10053");
    EXPECT_EQ(RaisedCodes([&] { ini.ToString(); }), "ET10048");
    EXPECT_EQ(RaisedCodes([&] { iniplus.ToString(); }), "ET10051");
}

TEST(XmlWriter, WrittenMessagesReadBackTheSame) {
    EBStream stream(
        "<?xml version=\"1.0\" encoding=\"GBK\"?><request v=\"1\"><action>\xE8\xBD\xAC\xE8\xB4\xA6</action>"
        "<row><A>1</A></row><list name=\"L\" n=\"2\"><row><B> x </B></row></list></request>");
    const std::string text = stream.ToString();
    // The reference is the first writing, not the input: sorting already turns name="L" n="2" into
    // n="2" name="L". From then on the text must stay the same, including the root name, the GBK
    // label and the blanks around x.
    EXPECT_EQ(EBStream(text).ToString(), text);
}

}  // namespace
