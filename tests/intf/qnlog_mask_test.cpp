/*
 * Feeds log bodies with secrets in them to MaskLogBody, and bare proxy texts to MaskProxyText, and
 * compares what comes back with the exact text expected. Each test walks a table of input and
 * expected output, and nothing is shared but constant strings, so the tests run in any order. Two
 * kinds of masking appear: a MaskField list is written anew in a normal form, while a secret
 * element or attribute elsewhere keeps its surroundings as they were, with stars for its value.
 * Where the markup cannot be read, a fixed marker replaces the doubtful part.
 */
#include "intf/Qnlog_mask.h"

#include <gtest/gtest.h>

namespace {

// The markers are taken from the code under test, so rewording one breaks no case here, and its
// wording goes unchecked. As std::string they join with a literal on either side, as in "before" +
// kHiddenList.
const std::string kHiddenList = kHiddenMaskFieldList;
const std::string kHiddenRest = kHiddenUnterminatedSecret;

// A body and its expected form are built from literals, so a case with a NUL byte would need an
// explicit length: the conversion from a literal stops at the first NUL.
struct MaskCase {
    // Printed on failure, because the rows of a table share one assertion and its line number does
    // not tell them apart.
    const char* what;
    std::string body;
    std::string expected;
};

// The expected lists show the normal form: double quotes, single blanks, no "encrypted" on the
// list tag, though a field keeps its own. Fields come in name order and only the first survives,
// so newPassWord stays and oldPassWord goes, although the input has them the other way round. Text
// outside the list must come through byte for byte.
TEST(LogMask, MaskFieldLists) {
    // Stars follow the value's length in bytes: "QG1:0123456a" gives 12, and "密码&amp;" gives 3 + 3
    // + 1 = 7 in UTF-8. A list that has an end tag but does not read is replaced whole by the
    // marker, and "after" survives; without an end tag nothing shows where the secret stops, so
    // all that follows "before" is hidden.
    const MaskCase cases[] = {
        {"login list, attributes in name order",
         "<stream><action>QNUSRLGN</action><list encrypted=\"y\" name=\"MaskField\"><row>"
         "<passWord encrypted=\"y\">QG1:0123456a</passWord></row></list><userName>u1</userName></stream>",
         "<stream><action>QNUSRLGN</action><list name=\"MaskField\"><row>"
         "<passWord encrypted=\"y\">************</passWord></row></list><userName>u1</userName></stream>"},
        {"name first, single quotes, blanks around the equals sign",
         "<list  name = 'MaskField'\tencrypted='y'><row><passWord>abc</passWord></row></list>",
         "<list name=\"MaskField\"><row><passWord>***</passWord></row></list>"},
        {"password change keeps only the first field in name order",
         "<list name=\"MaskField\"><row><oldPassWord>old-1</oldPassWord><newPassWord>new-22</newPassWord></row></list>",
         "<list name=\"MaskField\"><row><newPassWord>******</newPassWord></row></list>"},
        {"two rows keep their own lengths",
         "<list name=\"MaskField\"><row><k>abc</k></row><row><k>abcde</k></row></list>",
         "<list name=\"MaskField\"><row><k>***</k></row><row><k>*****</k></row></list>"},
        {"every MaskField list of a body, other lists untouched",
         "<a><list name=\"MaskField\"><row><k>12</k></row></list>"
         "<list name=\"userDataList\"><row><macAddress>02-FC-00-00-00-01</macAddress></row></list>"
         "<list encrypted=\"y\" name=\"MaskField\"><row><k>1234</k></row></list></a>",
         "<a><list name=\"MaskField\"><row><k>**</k></row></list>"
         "<list name=\"userDataList\"><row><macAddress>02-FC-00-00-00-01</macAddress></row></list>"
         "<list name=\"MaskField\"><row><k>****</k></row></list></a>"},
        {"stars count bytes, an entity counts as its character",
         "<list name=\"MaskField\"><row><k>密码&amp;</k></row></list>",
         "<list name=\"MaskField\"><row><k>*******</k></row></list>"},
        {"fragment around the list", "QnTrans 收到报文<stream><list name=\"MaskField\"><row><k>ab</k></row></list><x>",
         "QnTrans 收到报文<stream><list name=\"MaskField\"><row><k>**</k></row></list><x>"},
        {"text without markup stays as it is", "passWord: MaskField list 1234 &amp;",
         "passWord: MaskField list 1234 &amp;"},
        {"empty self-closed list", "<list name=\"MaskField\"/>tail", "<list name=\"MaskField\"/>tail"},
        {"MaskField outside a list tag stays", "<stream><note>MaskField</note><listing>MaskField</listing></stream>",
         "<stream><note>MaskField</note><listing>MaskField</listing></stream>"},
        {"no end tag hides the rest", "before<list name=\"MaskField\"><row><k>secret",
         "before" + kHiddenList},
        {"rows that differ do not read", "<list name=\"MaskField\"><row><a>1</a></row><row><b>2</b></row></list>after",
         kHiddenList + "after"},
        {"attribute syntax broken", "<list name=\"MaskField\" encrypted=y><row><k>s</k></row></list>after",
         kHiddenList + "after"},
        {"markup inside a field", "<list name=\"MaskField\"><row><k><b>s</b></k></row></list>after",
         kHiddenList + "after"},
    };
    for (const MaskCase& c : cases) EXPECT_EQ(MaskLogBody(c.body), c.expected) << c.what;
}

// These secrets are known by element name, whole names only, so passWordHint is left alone. An
// element without its end tag keeps its start tag and loses the rest of the body, the enclosing
// "</a>" included.
TEST(LogMask, SecretValues) {
    const MaskCase cases[] = {
        {"relogin token and certificate index",
         "<stream><encryptPswd>tok123</encryptPswd><CertIndex>PEM|key</CertIndex><userName>u</userName></stream>",
         "<stream><encryptPswd>******</encryptPswd><CertIndex>*******</CertIndex><userName>u</userName></stream>"},
        {"passwords outside a MaskField list",
         "<row><passWord encrypted=\"y\">x1</passWord><oldPassWord>o</oldPassWord><newPassWord>nn</newPassWord></row>",
         "<row><passWord encrypted=\"y\">**</passWord><oldPassWord>*</oldPassWord><newPassWord>**</newPassWord></row>"},
        {"every occurrence", "<passWord>a</passWord>-<passWord>bb</passWord>", "<passWord>*</passWord>-<passWord>**</passWord>"},
        {"longer names are other fields", "<passWordHint>keep</passWordHint><CertIndexNo>7</CertIndexNo>",
         "<passWordHint>keep</passWordHint><CertIndexNo>7</CertIndexNo>"},
        {"empty element", "<passWord/><encryptPswd></encryptPswd>", "<passWord/><encryptPswd></encryptPswd>"},
        {"no end tag hides the rest", "<a><encryptPswd>abc</a>", "<a><encryptPswd>" + kHiddenRest},
        {"configuration request proxy", "<stream><Proxy>10.0.0.1:8080;user;pa;ss;</Proxy></stream>",
         "<stream><Proxy>10.0.0.1:8080;user;*****;</Proxy></stream>"},
        {"configuration document proxy",
         "<section name=\"APPLICATION.PROXY\"><Proxy>h:1;u;pw;</Proxy></section>",
         "<section name=\"APPLICATION.PROXY\"><Proxy>h:1;u;**;</Proxy></section>"},
        {"channel init row proxy", "<row><PROXY>h:1;u;secret;</PROXY></row>", "<row><PROXY>h:1;u;******;</PROXY></row>"},
        {"proxy row password", "<row><ProxyPassword>pw</ProxyPassword><ProxyUser>u</ProxyUser></row>",
         "<row><ProxyPassword>**</ProxyPassword><ProxyUser>u</ProxyUser></row>"},
        {"no proxy", "<Proxy>NONE</Proxy>", "<Proxy>NONE</Proxy>"},
        {"nothing secret", "plain text [with] <tags>", "plain text [with] <tags>"},
    };
    for (const MaskCase& c : cases) EXPECT_EQ(MaskLogBody(c.body), c.expected) << c.what;
}

// Secret names match whatever their case, as elements and as attributes.
TEST(LogMask, SecretNamesInAnyCaseAndInAttributes) {
    const std::string kHiddenTag = kHiddenUnreadableTag;
    // Values that read are counted as read: "a<!-- </passWord> -->b" is "ab", two stars, and the
    // end tag inside the comment does not close the element. Values that do not read are counted
    // raw: "<b>s</b>" and "a&bogus;" are eight bytes each. An unreadable tag is hidden only if it
    // names a secret, and the element's text is still starred after it. In a MaskField list, a
    // field's secret attribute is starred, but attributes of the row are dropped.
    const MaskCase cases[] = {
        {"lower case element", "<password>abc</password>", "<password>***</password>"},
        {"upper case element", "<PASSWORD>abcd</PASSWORD>", "<PASSWORD>****</PASSWORD>"},
        {"mixed case element", "<PassWord>ab</PassWord><ENCRYPTPSWD>t</ENCRYPTPSWD><certindex>c</certindex>",
         "<PassWord>**</PassWord><ENCRYPTPSWD>*</ENCRYPTPSWD><certindex>*</certindex>"},
        {"end tag in another case", "<passWord>abc</PASSWORD>tail", "<passWord>***</PASSWORD>tail"},
        {"proxy in lower case", "<proxy>h:1;u;pw;</proxy>", "<proxy>h:1;u;**;</proxy>"},
        {"attribute", "<login passWord=\"secret\" user=\"u\"/>", "<login passWord=\"******\" user=\"u\"/>"},
        {"attribute in any case, single quotes", "<x PASSWORD='ab' oldpassword=\"c\">t</x>",
         "<x PASSWORD='**' oldpassword=\"*\">t</x>"},
        {"attribute value counts as it reads", "<x passWord=\"a&amp;b\"/>", "<x passWord=\"***\"/>"},
        {"proxy attribute", "<row Proxy=\"h:1;u;pw;\"/>", "<row Proxy=\"h:1;u;**;\"/>"},
        {"attribute and element at once", "<passWord passWord=\"a\">bc</passWord>",
         "<passWord passWord=\"*\">**</passWord>"},
        {"list named in lower case", "<list name=\"maskfield\"><row><k>abc</k></row></list>",
         "<list name=\"MaskField\"><row><k>***</k></row></list>"},
        {"list and name in upper case, which the list reader refuses", "<LIST NAME=\"MASKFIELD\"><row><k>ab</k></row></LIST>t",
         kHiddenList + "t"},
        {"attribute of a field in a MaskField row",
         "<list name=\"MaskField\"><row><k passWord=\"xyz\" encrypted=\"y\">ab</k></row></list>",
         "<list name=\"MaskField\"><row><k encrypted=\"y\" passWord=\"***\">**</k></row></list>"},
        {"attribute of a MaskField row", "<list name=\"MaskField\"><row passWord=\"xyz\"><k>ab</k></row></list>",
         "<list name=\"MaskField\"><row><k>**</k></row></list>"},
        {"a prefix hides no secret", "<ns:passWord x:PassWord=\"ab\">cd</ns:passWord>",
         "<ns:passWord x:PassWord=\"**\">**</ns:passWord>"},
        {"unreadable tag that names a secret", "<x passWord=abc>t</x>", kHiddenTag + "t</x>"},
        {"unreadable secret start tag", "<passWord a=b>xy</passWord>", kHiddenTag + "**</passWord>"},
        {"unreadable tag without a secret stays", "<x a=b>t</x>", "<x a=b>t</x>"},
        {"a value with markup is starred byte for byte", "<passWord><b>s</b></passWord>",
         "<passWord>********</passWord>"},
        {"a value the reader refuses is starred byte for byte", "<passWord>a&bogus;</passWord>",
         "<passWord>********</passWord>"},
        {"not UTF-8", "<passWord>\xC3\x28</passWord>", "<passWord>**</passWord>"},
        {"a comment hides no end tag and reads as nothing", "<passWord>a<!-- </passWord> -->b</passWord>",
         "<passWord>**</passWord>"},
        {"CDATA with an end tag inside", "<passWord><![CDATA[</passWord>]]></passWord>",
         "<passWord>***********</passWord>"},
        {"a lone angle bracket is text", "a < b <passWord>c</passWord>", "a < b <passWord>*</passWord>"},
        {"an unclosed start tag is hidden", "x<passWord", "x" + kHiddenTag},
        {"no end tag of any case hides the rest", "<PassWord>abc</pass>", "<PassWord>" + kHiddenRest},
    };
    for (const MaskCase& c : cases) EXPECT_EQ(MaskLogBody(c.body), c.expected) << c.what;
}

// A value gets the same stars wherever it stands: one per byte as it reads.
TEST(LogMask, ValuesCountAsTheyReadInAListOrNot) {
    const struct {
        const char* what;
        std::string value;
        // Counted by hand in UTF-8 bytes after decoding: the two character references stand for
        // 密码, three bytes each, hence 6.
        std::size_t stars;
    } values[] = {
        {"named entity", "a&amp;b", 3},
        {"all named entities", "&lt;&gt;&quot;&apos;&amp;", 5},
        {"character references", "&#23494;&#x7801;", 6},
        {"CDATA section", "<![CDATA[a<b]]>", 3},
        {"plain bytes", "密码1", 7},
    };
    for (const auto& v : values) {
        const std::string stars(v.stars, '*');
        EXPECT_EQ(MaskLogBody("<passWord>" + v.value + "</passWord>"), "<passWord>" + stars + "</passWord>")
            << v.what;
        // The same value now takes the list's way. The list is already in its normal form, so the
        // expected text differs from the input in the stars alone.
        EXPECT_EQ(MaskLogBody("<list name=\"MaskField\"><row><passWord>" + v.value + "</passWord></row></list>"),
                  "<list name=\"MaskField\"><row><passWord>" + stars + "</passWord></row></list>")
            << v.what;
    }
    // An entity ends in a semicolon, which is also the proxy's separator. The fields have to be
    // told apart on the decoded text, "h:1;u&v;p&w;", where the password is three bytes; splitting
    // the raw text would end the user at "u&amp". The user goes back out escaped.
    const MaskCase cases[] = {
        {"proxy password with an entity", "<Proxy>h:1;u&amp;v;p&amp;w;</Proxy>", "<Proxy>h:1;u&amp;v;***;</Proxy>"},
    };
    for (const MaskCase& c : cases) EXPECT_EQ(MaskLogBody(c.body), c.expected) << c.what;
}

TEST(LogMask, ProxyText) {
    const struct {
        const char* proxy;
        const char* masked;
    } cases[] = {
        {"10.0.0.1:8080;;;", "10.0.0.1:8080;;;"},
        {"10.0.0.1:8080;u;p;", "10.0.0.1:8080;u;*;"},
        {"10.0.0.1:8080;u;pw", "10.0.0.1:8080;u;**"},  // no closing ";": all of the rest
        {":8080;a;bc;", ":8080;a;**;"},
        {"10.0.0.1:8080;", "10.0.0.1:8080;"},
        {"NONE", "NONE"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MaskProxyText(c.proxy), c.masked) << c.proxy;
}

}  // namespace
