#pragma once
// The tags of a text that may be only a fragment of XML (a log body, a part
// of a message), with the byte ranges they take, for code that must keep
// every other byte as it is. What a tag means is for the document reader;
// this only finds where tags, their names and attribute values stand.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ebank {

struct MarkupTag {
    enum class Kind {
        kStart,  // <name ...>
        kEmpty,  // <name .../>
        kEnd,    // </name>
        kOther,  // a comment, a CDATA section, a declaration or processing instruction
    };
    struct Attribute {
        std::string name;
        std::size_t valueBegin = 0;  // the raw value, between its quotes
        std::size_t valueEnd = 0;
    };
    Kind kind = Kind::kOther;
    std::size_t begin = 0;  // at its '<'
    std::size_t end = 0;    // just past its '>'; the text's size when it never closes
    bool closed = false;    // the tag has its '>' (its "-->", "]]>")
    bool attributesRead = true;  // false when the attribute syntax does not hold
    std::string name;
    std::vector<Attribute> attributes;
};

// The first tag that starts at or after from; false when there is none. A
// '<' that no name, '/', '!' or '?' follows is text, not a tag.
bool NextMarkupTag(std::string_view text, std::size_t from, MarkupTag& tag);

// Whether two names are equal regardless of ASCII case.
bool SameNameAnyCase(std::string_view a, std::string_view b);

}  // namespace ebank
