#pragma once
// GBK text of a distinguished name to UTF-8, through the library's own table.

#include <string>
#include <string_view>

namespace kavro {

// Bytes below 0x80 are kept; a byte from 0x80 on takes the next byte, whatever
// it is, as its trail, and the pair becomes its UTF-8 character, or nothing
// when the table has no value for it. A lead byte at the very end is dropped.
// False only for an empty input.
bool ConvertGbkToUtf8(std::string_view gbk, std::string& utf8);

}  // namespace kavro
