// The tag scanner: where tags, names and attribute values stand in a text
// that may be a fragment, and what it takes for text.

#include "ebank/markup_tags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ebank::MarkupTag;
using Kind = MarkupTag::Kind;

// Each tag as "kind name [attr=value ...] @begin-end", '!' when not closed
// and '?' when its attributes do not read.
std::vector<std::string> Tags(const std::string& text) {
    std::vector<std::string> tags;
    MarkupTag tag;
    for (std::size_t from = 0; ebank::NextMarkupTag(text, from, tag); from = tag.end) {
        static const char* const kKinds[] = {"start", "empty", "end", "other"};
        std::string shown = std::string(kKinds[static_cast<int>(tag.kind)]) + " " + tag.name;
        for (const MarkupTag::Attribute& a : tag.attributes) {
            shown += " " + a.name + "=" + text.substr(a.valueBegin, a.valueEnd - a.valueBegin);
        }
        shown += " @" + std::to_string(tag.begin) + "-" + std::to_string(tag.end);
        if (!tag.closed) shown += "!";
        if (!tag.attributesRead) shown += "?";
        tags.push_back(shown);
        if (tag.end <= from) break;  // a scanner that does not move on would loop here
    }
    return tags;
}

TEST(MarkupTags, WhereTagsStand) {
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> tags;
    } cases[] = {
        {"start, text, end", "<a>x</a>", {"start a @0-3", "end a @4-8"}},
        {"attributes, both quotes, blanks", "<a  b = \"1\" c='2'/>", {"empty a b=1 c=2 @0-19"}},
        {"a quoted '>' stays in its value", "<a b=\">\">", {"start a b=> @0-9"}},
        {"end tag with blanks", "</a >", {"end a @0-5"}},
        {"fragment: text around, no root", "x<a>y", {"start a @1-4"}},
        {"lone angle brackets are text", "a < b << c </ d <", {}},
        {"comment hides its tags", "<!-- <a> --><b/>", {"other  @0-12", "empty b @12-16"}},
        {"CDATA hides its tags", "<![CDATA[<a>]]><b>", {"other  @0-15", "start b @15-18"}},
        {"declaration", "<?xml version=\"1.0\"?><a/>", {"other  @0-21", "empty a @21-25"}},
        {"unclosed comment runs to the end", "<!-- x", {"other  @0-6!"}},
        {"unquoted value: attributes do not read", "<a b=c>t", {"start a @0-7?"}},
        {"unquoted value with '/>'", "<a b=c/>", {"empty a @0-8?"}},
        {"start tag without '>'", "<a b=\"1\"", {"start a @0-8!?"}},
        {"end tag without '>' is none", "</a x", {}},
        {"UTF-8 names and values", "<名 值=\"密码\">", {"start 名 值=密码 @0-18"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Tags(c.text), c.tags) << c.what;
}

TEST(MarkupTags, NamesMatchInAnyAsciiCase) {
    EXPECT_TRUE(ebank::SameNameAnyCase("passWord", "PASSWORD"));
    EXPECT_TRUE(ebank::SameNameAnyCase("MaskField", "maskfield"));
    EXPECT_FALSE(ebank::SameNameAnyCase("passWord", "passWord1"));
    EXPECT_FALSE(ebank::SameNameAnyCase("a", "b"));
    EXPECT_FALSE(ebank::SameNameAnyCase("\xC3\xA9", "\xC3\x89"));  // only ASCII folds
}

}  // namespace
