/*
 * Converts GBK bytes to UTF-8 in one pass, looking up two-byte codes in the table and encoding the
 * values found.
 */
#include "kavrobank/gbk_text.h"

#include "kavrobank/gbk_table.h"

#include <cstdint>

namespace kavro {

namespace {

void AppendUtf8(std::uint16_t value, std::string& out) {
    if (value < 0x80) {
        out.push_back(static_cast<char>(value));
    } else if (value < 0x800) {
        out.push_back(static_cast<char>(0xC0 | value >> 6));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else {
        // U+4E2D, for example, becomes E4 B8 AD: the top 4 bits, the middle 6 and the low 6.
        out.push_back(static_cast<char>(0xE0 | value >> 12));
        out.push_back(static_cast<char>(0x80 | (value >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
}

}  // namespace

bool ConvertGbkToUtf8(std::string_view gbk, std::string& utf8) {
    utf8.clear();
    if (gbk.empty()) return false;
    // Twice the input is enough: a pair yields at most three bytes, a single byte one.
    utf8.reserve(gbk.size() * 2);
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        const auto lead = static_cast<unsigned char>(gbk[i]);
        if (lead < 0x80) {
            utf8.push_back(static_cast<char>(lead));
            continue;
        }
        // Must come before the read below, which would otherwise run past the end.
        if (i + 1 == gbk.size()) break;
        const auto trail = static_cast<unsigned char>(gbk[++i]);
        if (const std::uint16_t value = GbkToUnicode(lead, trail)) AppendUtf8(value, utf8);
    }
    return true;
}

}  // namespace kavro
