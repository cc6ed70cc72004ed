#pragma once
// The GBK to Unicode table of the name conversion.

#include <cstdint>

namespace kavro {

// The Unicode value of a two-byte GBK code, 0 when it has none. The table is
// built on first use, once, whichever thread comes first.
std::uint16_t GbkToUnicode(unsigned char lead, unsigned char trail);

}  // namespace kavro
