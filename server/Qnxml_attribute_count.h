#pragma once
// A linear look at a request text before the XML reader sees it: the reader's
// duplicate-attribute check costs the square of an element's attribute count.

#include <cstddef>
#include <string_view>

// The largest number of attributes on one start tag of the text, counted as
// "=" outside quoted values; comments, CDATA sections, processing
// instructions and declarations count nothing.
std::size_t MostAttributesOnOneElement(std::string_view text);
