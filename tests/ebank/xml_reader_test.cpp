// Reading the six shapes, their limits, and what outside input may not do.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ebank/ebstream.h"
#include "ebank/field.h"
#include "ebank/ini.h"
#include "ebank/iniplus.h"
#include "ebank/list.h"
#include "ebank/xml_format.h"
#include "test_support.h"

using namespace ebank;
using ebank_test::RaisedCodes;

namespace {

// A declaration counts at the first byte or right after a UTF-8 byte order mark; one blank before
// it already gives "". The name comes back as spelled, so gb2312 stays in lower case. An unclosed
// declaration, mismatched or absent quotes, and a longer word such as myencoding all give "" as
// well, so the caller can't tell "none declared" from "badly declared".
TEST(XmlDeclaredEncoding, LooksOnlyAtALeadingDeclaration) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"GBK\"?><a/>", "GBK"},
        {"<?xml version=\"1.0\" encoding=\"GBK\" standalone=\"yes\"?><a/>", "GBK"},
        {"<?xml version='1.0' encoding='gb2312'?><a/>", "gb2312"},
        {"<?xml version=\"1.0\" encoding = \"UTF-8\" ?><a/>", "UTF-8"},
        {"<?xml\tversion=\"1.0\"\nencoding=\n'GBK'?>", "GBK"},
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"GBK\"?><a/>", "GBK"},
        {"<?xml version=\"1.0\"?><a/>", ""},
        {"<?xml version=\"1.0\"?><a>encoding=\"X\"</a>", ""},
        {"<a encoding=\"X\"/>", ""},
        {"<root/><?xml encoding=\"X\"?>", ""},
        {" <?xml version=\"1.0\" encoding=\"GBK\"?>", ""},
        {"<?xmlx encoding=\"GBK\"?>", ""},
        {"<?xml version=\"1.0\" encoding=\"GBK\"", ""},
        {"<?xml version=\"1.0\" encoding=\"GBK'?>", ""},
        {"<?xml version=\"1.0\" encoding=GBK?>", ""},
        {"<?xml version=\"1.0\" myencoding=\"GBK\"?>", ""},
        {"", ""},
        {"<?xml", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XmlDeclaredEncoding(c.text), c.expected) << c.text;
    }
}

// The line breaks and indents between the elements matter: they are the blank text the reader has
// to drop. The second row of the list has no id, so attributes may differ between rows whose
// fields must agree.
const char kMessage[] =
    "<?xml version=\"1.0\" encoding=\"GBK\"?>\n"
    "<stream version=\"2\" empty=\"\">\n"
    "  <action>QNLOGSTA</action>\n"
    "  <row><A>1</A></row>\n"
    "  <list name=\"L\"><row id=\"5\"><B>x</B></row><row><B>y</B></row></list>\n"
    "</stream>\n";

TEST(EBStreamReader, ReadsFieldsRowsListsAndAttributes) {
    const EBStream stream(kMessage);
    EXPECT_EQ(stream.GetName(), "stream");
    EXPECT_EQ(stream.GetEncoding(), "GBK");
    // An empty attribute is kept when read, although writing leaves it out.
    EXPECT_EQ(stream.GetAttributes(), (MapString{{"empty", ""}, {"version", "2"}}));
    EXPECT_EQ(stream.GetFields().size(), 1u);  // blanks between elements are not kept
    EXPECT_EQ(stream.GetValue("action"), "QNLOGSTA");
    // ASSERT, not EXPECT: the next line indexes row 0 and needs it to exist.
    ASSERT_EQ(stream.GetRowCount(), 1);
    EXPECT_EQ(stream.GetRow(0).GetField("A").GetValue(), "1");

    const List& list = stream.GetList("L");
    ASSERT_EQ(list.GetRowCount(), 2u);
    // The text gives this row only an id; the reader's row also reports a name attribute with an
    // empty value, so the expected map has two entries.
    EXPECT_EQ(list.GetRowRefConst(0).GetAttributes(), (MapString{{"id", "5"}, {"name", ""}}));
    EXPECT_EQ(list.GetRowRefConst(1).GetField("B").GetValue(), "y");
}

// Without a declaration the encoding stays empty, and writing then gives a declaration with no
// encoding. A message built in code differs: it names UTF-8.
TEST(EBStreamReader, AnyRootNameIsTakenAndWrittenBack) {
    const EBStream stream("<data><a>1</a></data>");
    EXPECT_EQ(stream.GetName(), "data");
    EXPECT_EQ(stream.GetEncoding(), "");
    EXPECT_EQ(stream.ToString(), "<?xml version=\"1.0\"?><data><a>1</a></data>");
}

TEST(EBStreamReader, TextIsTakenExactly) {
    // Blanks are dropped between elements but are the value when a field holds nothing else. A
    // literal CR LF becomes LF under XML's line end rule, while the reference &#13; is resolved
    // after that step and keeps its CR. In the mixed case the comment and the processing
    // instruction vanish and the text around them joins up: 1, 2, 3, 4 and 5 give "12345".
    const struct {
        const char* what;
        std::string element;
        std::string value;
    } cases[] = {
        {"blanks only", "<a>  \n </a>", "  \n "},
        {"empty", "<a/>", ""},
        {"references", "<a>&lt;&amp;&gt;&quot;&apos;&#x4E2D;&#25991;</a>", "<&>\"'\xE4\xB8\xAD\xE6\x96\x87"},
        {"cdata", "<a><![CDATA[<x>&amp;]]></a>", "<x>&amp;"},
        {"mixed", "<a>1<![CDATA[2]]>3<!-- c -->4<?pi x?>5</a>", "12345"},
        {"line ends normalised", "<a>x\r\ny</a>", "x\ny"},
        {"char reference CR kept", "<a>x&#13;y</a>", "x\ry"},
        {"non-ASCII", "<a>\xE4\xB8\xAD\xE6\x96\x87</a>", "\xE4\xB8\xAD\xE6\x96\x87"},
    };
    for (const auto& c : cases) {
        const EBStream stream("<stream>" + c.element + "</stream>");
        EXPECT_EQ(stream.GetValue("a"), c.value) << c.what;
    }
}

// The declared encoding is stored as a label and has no say in how the bytes are read. A parser
// that obeyed it would garble the text under ISO-8859-1 and fail on no-such-encoding.
TEST(EBStreamReader, TextIsUtf8WhateverTheDeclarationSays) {
    const std::string zhongwen = "\xE4\xB8\xAD\xE6\x96\x87";
    for (const char* encoding : {"GBK", "ISO-8859-1", "UTF-16", "no-such-encoding"}) {
        // The same six bytes serve as element name, attribute value and text, so a conversion in
        // any of these places shows up in one of the checks below.
        const EBStream stream(std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?><stream><" + zhongwen +
                              " k=\"" + zhongwen + "\">" + zhongwen + "</" + zhongwen + "></stream>");
        EXPECT_EQ(stream.GetEncoding(), encoding);
        EXPECT_EQ(stream.GetValue(zhongwen), zhongwen) << encoding;
        EXPECT_EQ(stream.GetField(zhongwen).GetAttributes(), (MapString{{"k", zhongwen}})) << encoding;
    }
}

// Both xmlns declarations are dropped on reading and are therefore gone from the written text,
// while the ordinary attributes beside them stay. Prefixed names are refused instead, as the tests
// further down show.
TEST(EBStreamReader, DefaultNamespaceDeclarationsAreNotAttributes) {
    const EBStream stream("<stream xmlns=\"urn:d\" k=\"1\"><a xmlns=\"urn:e\" t=\"y\">v</a></stream>");
    EXPECT_EQ(stream.GetAttributes(), (MapString{{"k", "1"}}));
    EXPECT_EQ(stream.GetField("a").GetAttributes(), (MapString{{"t", "y"}}));
    EXPECT_EQ(stream.ToString(), "<?xml version=\"1.0\"?><stream k=\"1\"><a t=\"y\">v</a></stream>");
}

// Fields are held by name, so the second A replaces the first and the row keeps no trace of the
// value 1.
TEST(EBStreamReader, DuplicateFieldsKeepTheLast) {
    const EBStream duplicate("<stream><row><A>1</A><A>2</A></row></stream>");
    EXPECT_EQ(duplicate.GetRow(0).GetField("A").GetValue(), "2");
}

// A request or a configuration file, where nothing has been sent yet: a
// shape with no place in the message is refused instead of being read in
// part. (A bank reply reads these tolerantly: BankReplyReader below.)
TEST(EBStreamReader, ShapesThatWouldLoseOrMisplaceAPartAreRefused) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"row inside a top-level row", "<s><row><A>1</A><row><B>2</B></row></row></s>"},
        {"empty row inside a top-level row", "<s><row><row/></row></s>"},
        {"field beside the rows of a list", "<s><list name=\"L\"><row><C>3</C></row><Z>9</Z></list></s>"},
        {"field alone in a list", "<s><list name=\"L\"><Z>9</Z></list></s>"},
        {"list inside a list", "<s><list name=\"L\"><list name=\"M\"/></list></s>"},
        {"undeclared element prefix", "<stream><p:a>1</p:a></stream>"},
        {"undeclared attribute prefix", "<stream p:k=\"1\"/>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RaisedCodes([&] { EBStream stream(c.text); }), "ET10016") << c.what;
    }
}

// An element is named by its local name and an attribute keyed by its
// qualified name, prefix included; namespace declarations are no attributes.
TEST(EBStreamReader, ElementsGoByLocalNameAttributesByQualifiedName) {
    const std::string declared = " xmlns:p=\"urn:p\"";
    const EBStream stream("<p:stream" + declared + " p:k=\"1\" k=\"2\"><p:a p:t=\"x\" xml:lang=\"zh\">v</p:a>" +
                          "<list name=\"L\"><p:row><p:C>3</p:C></p:row></list><p:row><D>4</D></p:row></p:stream>");
    EXPECT_EQ(stream.GetName(), "stream");
    EXPECT_EQ(stream.GetAttributes(), (MapString{{"k", "2"}, {"p:k", "1"}}));
    EXPECT_EQ(stream.GetValue("a"), "v");
    EXPECT_EQ(stream.GetField("a").GetAttributes(), (MapString{{"p:t", "x"}, {"xml:lang", "zh"}}));
    ASSERT_EQ(stream.GetList("L").GetRowCount(), 1u);
    EXPECT_EQ(stream.GetList("L").GetRowRefConst(0).GetField("C").GetValue(), "3");
    ASSERT_EQ(stream.GetRowCount(), 1);
    EXPECT_EQ(stream.GetRow(0).GetField("D").GetValue(), "4");
}

// What still reads keeps its place: fields of a top-level row, a field named
// "row" inside a list's row, a list inside a top-level row as a field.
TEST(EBStreamReader, ShapesThatReadAreWrittenBackWhole) {
    // These texts already have the form the writer gives: no declaration, no empty attribute,
    // fields in name order and lists after fields. A new text that breaks one of these would fail
    // the comparison with the source although it reads correctly.
    const char* texts[] = {
        "<s><row><A>1</A><B>2</B></row><row><A>3</A></row></s>",
        "<s><list name=\"L\"><row><A>1</A><row>r</row></row></list></s>",
        "<s><row><list>x</list></row></s>",
        "<s><a>1</a><list name=\"L\"><row k=\"v\"><A>1</A></row></list></s>",
    };
    for (const char* text : texts) {
        const std::string written = EBStream(text).ToString();
        EXPECT_EQ(EBStream(written).ToString(), written) << text;
        // Cuts off the declaration that writing added. In <?xml version="1.0"?> the "?>" stands at
        // index 19, so the comparison starts at 21, the first byte of the root.
        EXPECT_EQ(written.substr(written.find("?>") + 2), text) << written;
    }
}

// Rows and fields read from the same tags change apart: a change to one
// row of a list reaches no other row and not the message it came from.
TEST(EBStreamReader, RowsReadFromTheSameTagsChangeApart) {
    const EBStream stream("<s><a>0</a><list name=\"L\"><row><A>1</A><B>1</B></row><row><A>2</A><B>2</B></row>"
                          "<row><A>3</A><B>3</B></row></list></s>");
    const std::string message = stream.ToString();
    List list = stream.GetList("L");
    list.GetRowRef(1).SetAttribute("k", "v");
    list.GetRowRef(2).SetName("item");
    Row first = list.GetRow(0);
    Field renamed = first.GetField("A");
    renamed.SetAttribute("x", "y");
    first.SetField(renamed);
    list.GetRowRef(0) = first;
    EXPECT_EQ(list.ToString().substr(list.ToString().find("?>") + 2),
              "<list name=\"L\"><row><A x=\"y\">1</A><B>1</B></row><row k=\"v\"><A>2</A><B>2</B></row>"
              "<item><A>3</A><B>3</B></item></list>");
    EXPECT_EQ(stream.ToString(), message);
}

// More tag names than a reader shares headers for read and write back whole.
TEST(EBStreamReader, ManyTagNamesReadAndWriteBack) {
    std::string row = "<row>";
    for (int i = 0; i < 150; ++i) row += "<f" + std::to_string(1000 + i) + ">" + std::to_string(i) + "</f" + std::to_string(1000 + i) + ">";
    row += "</row>";
    std::string text = "<s>";
    // Names short, then long (the order they are written in), with
    // attributes and without.
    for (const std::string& stem : {std::string("t"), "t" + std::string(40, 'x')}) {
        for (int i = 0; i < 60; ++i) {
            const std::string name = stem + std::to_string(100 + i);
            text += "<" + name + (i % 2 == 0 ? " k=\"v\"" : "") + ">v</" + name + ">";
        }
    }
    text += "<list name=\"L\">" + row + row + row + "</list></s>";
    const std::string written = EBStream(text).ToString();
    EXPECT_EQ(written.substr(written.find("?>") + 2), text);
}

// Texts of ever new tag names, more than the process keeps shared headers
// for, still read and write back whole, and rows made afterwards still
// change apart.
TEST(EBStreamReader, EverNewTagNamesStillReadWhenNoMoreAreKept) {
    for (int text = 0; text < 120; ++text) {
        std::string fields;
        for (int i = 0; i < 50; ++i) {
            const std::string name = "n" + std::to_string(1000 + text) + "x" + std::to_string(10 + i);
            fields += "<" + name + ">" + std::to_string(i) + "</" + name + ">";
        }
        const std::string body = "<s>" + fields + "<list name=\"L\"><row>" + fields + "</row><row>" + fields +
                                 "</row></list></s>";
        const std::string written = EBStream(body).ToString();
        ASSERT_EQ(written.substr(written.find("?>") + 2), body) << text;
    }
    Row row;
    Row other;
    row.SetAttribute("k", "v");
    EXPECT_EQ(row.GetName(), "row");
    EXPECT_TRUE(other.GetAttributes().empty());
}

TEST(EBStreamReader, RefusedTexts) {
    // Levels count from the root: stream 1, list 2, row 3, field 4. In the "level 5" text the
    // inner row is a field at level 4, so its A lies one too deep. The first row of a list fixes
    // the field names for the rows after it, hence "list rows differ". A document type is refused
    // even when it defines nothing, so the entity cases don't depend on what the entity holds.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"malformed", "<stream><a>1</stream>"},
        {"two roots", "<stream/><stream/>"},
        {"level 5", "<stream><list name=\"L\"><row><row><A>1</A></row></row></list></stream>"},
        {"element inside a field", "<stream><X><Y>v</Y></X></stream>"},
        {"element inside a row's field", "<stream><row><X><Y>v</Y></X></row></stream>"},
        {"element inside a list's stray field", "<stream><list name=\"L\"><X><Y>v</Y></X></list></stream>"},
        {"element inside a list row's field", "<stream><list name=\"L\"><row><X><Y/></X></row></list></stream>"},
        {"list without a name", "<stream><list><row><a>1</a></row></list></stream>"},
        {"list rows differ", "<stream><list name=\"L\"><row><a>1</a></row><row><b>1</b></row></list></stream>"},
        {"invalid UTF-8", "<stream><a>\xFF</a></stream>"},
        {"undefined entity", "<stream><a>&x;</a></stream>"},
        {"document type", "<!DOCTYPE stream><stream/>"},
        {"internal entity", "<!DOCTYPE stream [<!ENTITY x \"yyyy\">]><stream><a>&x;</a></stream>"},
        {"external entity", "<!DOCTYPE stream [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><stream><a>&x;</a></stream>"},
        {"external subset", "<!DOCTYPE stream SYSTEM \"http://127.0.0.1:9/x.dtd\"><stream/>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RaisedCodes([&] { EBStream stream(c.text); }), "ET10016") << c.what;
    }
}

// Each thread reads with one parser kept from text to text: whatever the last
// text did (refused, broken off, full of names), the next reads the same as
// it would alone, and threads never see each other's texts.
TEST(EBStreamReader, NothingCarriesOverFromTheTextBefore) {
    std::string manyNames = "<stream>";
    // Gives 6000 different names, n0 to n5999, because repeated names would not make a parser's
    // dictionary grow.
    for (int i = 0; i < 6000; ++i) manyNames += "<n" + std::to_string(i) + ">v</n" + std::to_string(i) + ">";
    manyNames += "</stream>";
    const std::string before[] = {
        "<stream><X><Y>v</Y></X></stream>",                  // refused by the reader
        "<stream xmlns:q=\"urn:q\"><a>1</a><b>",             // broken off inside a declaration's scope
        "<stream><a>&undefined;</a></stream>",               // refused by libxml2
        "<!DOCTYPE stream [<!ENTITY e \"x\">]><stream/>",    // a document type
        manyNames,                                           // a dictionary grown past what is kept
        "<stream><a>1</a></stream>",                         // a clean read
    };
    const std::string next = "<?xml version=\"1.0\" encoding=\"GBK\"?><stream v=\"2\"><a>&lt;1&gt;</a></stream>";
    for (const std::string& text : before) {
        // Whether this text reads or is refused is not checked; it runs only for what it may leave
        // behind in this thread's parser.
        try {
            // The variable needs its name: EBStream(text); would declare an empty message called
            // text and read nothing.
            EBStream discarded(text);
        } catch (const TException&) {
        }
        // Must run on the same thread as the read above, since the parser is kept per thread. The
        // text is already in written form, so the expected string equals it.
        const EBStream stream(next);
        EXPECT_EQ(stream.ToString(), "<?xml version=\"1.0\" encoding=\"GBK\"?><stream v=\"2\"><a>&lt;1&gt;</a></stream>")
            << text.substr(0, 60);
        // One of the earlier texts declared q and broke off before its root was closed. Here q is
        // undeclared, and the refusal must be the same after each of the texts.
        EXPECT_EQ(RaisedCodes([] { EBStream("<stream><q:a>1</q:a></stream>"); }), "ET10016") << text.substr(0, 60);
    }

    constexpr int kThreads = 8;
    // Sized before the threads start, so each thread writes its own element without a lock and
    // nothing is moved under it.
    std::vector<std::string> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it; seen may be taken by reference because
        // all threads are joined before it goes out of scope.
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < 200; ++i) {
                const std::string value = std::to_string(t) + "-" + std::to_string(i);
                // The thread number is in both the name and the value: thread 3 on pass 7 reads
                // <t3>3-7</t3>. Anything from another thread's text would give a different name or
                // value.
                const EBStream stream("<stream><t" + std::to_string(t) + ">" + value + "</t" + std::to_string(t) +
                                      "></stream>");
                // The count catches a foreign field that arrives beside the right one, which the
                // value check alone would miss.
                if (stream.GetValue("t" + std::to_string(t)) != value || stream.GetFields().size() != 1) {
                    seen[t] = "wrong at " + value;
                    return;
                }
            }
            seen[t] = "ok";
        });
    }
    for (std::thread& thread : threads) thread.join();
    // A thread that stored no result leaves "" here, which fails like a reported mismatch.
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], "ok") << t;
}

// A reply of the bank, which has acted already, is read tolerantly, with one
// working row, list and field reused throughout: the shapes a request is refused for lose a part instead,
// the status stays, and each element or attribute with no place is noted.
TEST(BankReplyReader, ReadsWhatARequestIsRefusedForAndNotesTheLoss) {
    const std::string ok = "<status>AAAAAAA</status>";
    const struct {
        const char* what;
        std::string body;     // inside <stream>, after the status
        std::string written;  // the root's content when written back
        std::size_t notes;
        std::string requestCode;  // the same text read as a request
    } cases[] = {
        {"clean reply", "<list name=\"L\"><row><C>3</C></row></list>",
         ok + "<list name=\"L\"><row><C>3</C></row></list>", 0, ""},
        // Inside a list a level-3 element that is not a row goes into the
        // working row, which was stored already: it is lost.
        {"field beside the rows of a list", "<list name=\"L\"><row><C>3</C></row><Z>9</Z></list>",
         ok + "<list name=\"L\"><row><C>3</C></row></list>", 1, "ET10016"},
        {"field alone in a list", "<list name=\"L\"><Z>9</Z></list>", ok + "<list name=\"L\"/>", 1, "ET10016"},
        // The inner row reuses the working row: the outer row's fields read
        // before it are lost, and the inner row's become the outer row's.
        {"row inside a top-level row", "<row><A>1</A><row><B>2</B></row></row>", ok + "<row><B>2</B></row>", 1,
         "ET10016"},
        // The inner element reuses the working field, so the outer field
        // ends under the inner one's name, with the text after it.
        {"element inside a field", "<X><Y>v</Y>w</X>", "<Y>w</Y>" + ok, 1, "ET10016"},
        {"prefixed attributes", "<a p:t=\"x\" u=\"y\" xml:lang=\"zh\">v</a>", "<a u=\"y\" xml:lang=\"zh\">v</a>" + ok,
         1, ""},
    };
    for (const auto& c : cases) {
        const std::string text = "<stream xmlns:p=\"urn:p\">" + ok + c.body + "</stream>";
        std::vector<std::string> dropped = {"left from before"};
        const EBStream reply = EBStream::ReadBankReply(text, dropped);
        EXPECT_EQ(reply.GetValue("status"), "AAAAAAA") << c.what;
        EXPECT_EQ(dropped.size(), c.notes) << c.what;
        const std::string written = reply.ToString();
        EXPECT_EQ(written.substr(written.find("?>") + 2), "<stream>" + c.written + "</stream>") << c.what;
        // Written back, the reply reads again with nothing more to drop.
        std::vector<std::string> again;
        EXPECT_EQ(EBStream::ReadBankReply(written, again).ToString(), written) << c.what;
        EXPECT_TRUE(again.empty()) << c.what;
        EXPECT_EQ(RaisedCodes([&] { EBStream request(text); }), c.requestCode) << c.what << ": as a request";
    }
}

// What the tolerant reading refuses too stays refused for a reply.
TEST(BankReplyReader, WhatNoReadingTakesFails) {
    const std::string texts[] = {
        "",
        "<stream><a>1</stream>",
        "<stream><list name=\"L\"><row><row><A><B>1</B></A></row></row></list></stream>",  // level 5
        "<stream><list><row><a>1</a></row></list></stream>",                               // list without a name
        "<stream><list name=\"L\"><row><a>1</a></row><row><b>1</b></row></list></stream>",  // rows differ
        "<stream><p:a>1</p:a></stream>",                                                   // undeclared prefix
        "<!DOCTYPE stream><stream/>",
    };
    for (const std::string& text : texts) {
        std::vector<std::string> dropped;
        EXPECT_EQ(RaisedCodes([&] { EBStream::ReadBankReply(text, dropped); }), "ET10016") << text;
        EXPECT_TRUE(dropped.empty()) << text;
    }
}

// A field document is a single element, so one child already goes too deep. That, an unclosed root
// and an empty text all raise the same code.
TEST(FieldReader, RootOnly) {
    const Field field("<?xml version=\"1.0\"?><amount cur=\"CNY\" e=\"\">12.50</amount>");
    EXPECT_EQ(field.GetName(), "amount");
    EXPECT_EQ(field.GetValue(), "12.50");
    EXPECT_EQ(field.GetAttributes(), (MapString{{"cur", "CNY"}, {"e", ""}}));
    EXPECT_EQ(field.GetEncoding(), "");

    EXPECT_EQ(RaisedCodes([] { Field("<a><b/></a>"); }), "ET10044");
    EXPECT_EQ(RaisedCodes([] { Field("<a>"); }), "ET10044");
    EXPECT_EQ(RaisedCodes([] { Field(std::string()); }), "ET10044");
}

// The root has to be called list, but a row may have another name, here item, and keeps it.
TEST(ListReader, RowsAndLimits) {
    const List list("<list a=\"1\"><item><k>1</k></item><row><k>2</k></row></list>");
    EXPECT_EQ(list.GetAttributes(), (MapString{{"a", "1"}}));
    ASSERT_EQ(list.GetRowCount(), 2u);
    EXPECT_EQ(list.GetRowRefConst(0).GetName(), "item");
    EXPECT_EQ(list.GetRowRefConst(1).GetField("k").GetValue(), "2");
    EXPECT_EQ(list.GetEncoding(), "");

    // A wrong root has its own code, ET10100; the other failures share ET10052. The depth limit is
    // one less than in a message because no stream element surrounds the list: list 1, row 2,
    // field 3, so x at 4 is refused.
    const struct {
        const char* what;
        std::string text;
        std::string code;
    } failures[] = {
        {"other root", "<rows><row><k>1</k></row></rows>", "ET10100"},
        {"level 4", "<list><row><k><x/></k></row></list>", "ET10052"},
        {"rows differ", "<list><row><a/></row><row><b/></row></list>", "ET10052"},
        {"malformed", "<list>", "ET10052"},
    };
    for (const auto& c : failures) {
        EXPECT_EQ(RaisedCodes([&] { List l(c.text); }), c.code) << c.what;
    }
}

TEST(IniReader, SectionsAndLimits) {
    const Ini ini(
        "<ini v=\"1\"><section name=\"APPLICATION.LANG\"><Language>zh_CN</Language></section>"
        "<section name=\"S\" old=\"1\"><a>1</a></section><section name=\"S\"><b>2</b></section></ini>");
    EXPECT_EQ(ini.GetAttributes(), (MapString{{"v", "1"}}));
    EXPECT_EQ(ini.GetField("APPLICATION.LANG", "Language").GetValue(), "zh_CN");
    const Row s = ini.GetSection("S");  // the later section replaced the earlier whole
    // Sections with the same name are not merged: the attribute old went with the first section,
    // just as its field a did.
    EXPECT_EQ(s.GetAttributes(), (MapString{{"name", "S"}}));
    EXPECT_FALSE(s.HasField("a"));
    EXPECT_TRUE(s.HasField("b"));

    for (const std::string text : {"<other/>", "<ini><row name=\"S\"/></ini>",
                                   "<ini><section name=\"S\"><Language><x/></Language></section></ini>", ""}) {
        // The variable i is needed: Ini(text); would declare an empty Ini called text and raise
        // nothing. Unlike the list reader, this one gives a wrong root the same code as its other
        // failures.
        EXPECT_EQ(RaisedCodes([&] { Ini i(text); }), "ET10046") << text;
    }
}

// Every reader takes the local name of an element and the qualified name of
// an attribute.
TEST(Readers, EveryReaderTakesLocalNames) {
    const Field field("<p:a xmlns:p=\"urn:p\" p:k=\"1\">1</p:a>");
    EXPECT_EQ(field.GetName(), "a");
    EXPECT_EQ(field.GetAttributes(), (MapString{{"p:k", "1"}}));
    const List list("<p:list xmlns:p=\"urn:p\"><p:row><p:k>1</p:k></p:row></p:list>");
    ASSERT_EQ(list.GetRowCount(), 1u);
    EXPECT_EQ(list.GetRowRefConst(0).GetField("k").GetValue(), "1");
    const Ini ini("<p:ini xmlns:p=\"urn:p\"><p:section name=\"S\"><p:a>1</p:a></p:section></p:ini>");
    EXPECT_EQ(ini.GetField("S", "a").GetValue(), "1");
    const Iniplus iniplus(
        "<iniplus xmlns:p=\"urn:p\"><section name=\"S\"><p:row><p:a>2</p:a></p:row></section></iniplus>");
    const auto section = iniplus.SectionsBegin();
    ASSERT_NE(section, iniplus.SectionsEnd());
    ASSERT_EQ(section->second.GetRowCount(), 1u);
    EXPECT_EQ(section->second.GetRowRefConst(0).GetField("a").GetValue(), "2");
}

TEST(IniplusReader, SectionsRowsAndLimits) {
    const Iniplus iniplus(
        "<iniplus><section name=\"PAYMENT\"><row><FieldName>a</FieldName></row>"
        "<row><FieldName>b</FieldName></row></section></iniplus>");
    // The iterator yields pairs of section name and list, so a section's rows are reached through
    // second. The ASSERT below keeps an empty document from being dereferenced.
    const auto it = iniplus.SectionsBegin();
    ASSERT_NE(it, iniplus.SectionsEnd());
    EXPECT_EQ(it->first, "PAYMENT");
    ASSERT_EQ(it->second.GetRowCount(), 2u);
    EXPECT_EQ(it->second.GetRowRefConst(1).GetField("FieldName").GetValue(), "b");

    // The rows of a section must be called row, so item is refused here although the list reader
    // takes it. As in a list, all rows of a section need the same field names.
    for (const std::string text : {"<ini/>", "<iniplus><list name=\"S\"/></iniplus>",
                                   "<iniplus><section name=\"S\"><item><a/></item></section></iniplus>",
                                   "<iniplus><section name=\"S\"><row><a><b/></a></row></section></iniplus>",
                                   "<iniplus><section name=\"S\"><row><a/></row><row><b/></row></section></iniplus>"}) {
        EXPECT_EQ(RaisedCodes([&] { Iniplus i(text); }), "ET10049") << text;
    }
}

}  // namespace
