#pragma once
// The encoding a text's XML declaration names.

#include <string>

namespace ebank {

// The value of the encoding pseudo-attribute of a leading "<?xml ... ?>"
// declaration, in either quote; "" when the text has no such declaration or
// the declaration names no encoding.
std::string XmlDeclaredEncoding(const std::string& text);

}  // namespace ebank
