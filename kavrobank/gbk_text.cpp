/*
 * Walks the bytes once, copying ASCII as it stands and turning two-byte codes into UTF-8 through
 * the table lookup.
 */
#include "kavrobank/gbk_text.h"

#include "kavrobank/gbk_table.h"
#include "platform/utf8.h"

#include <cstdint>

namespace kavro {

bool ConvertGbkToUtf8(std::string_view gbk, std::string& utf8) {
    utf8.clear();
    if (gbk.empty()) return false;
    utf8.reserve(gbk.size() * 2);
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        const auto lead = static_cast<unsigned char>(gbk[i]);
        if (lead < 0x80) {
            utf8.push_back(static_cast<char>(lead));
            continue;
        }
        if (i + 1 == gbk.size()) break;
        // Bytes 41 FF 42 give only "A": 42 is consumed as FF's trail, and that pair has no value.
        const auto trail = static_cast<unsigned char>(gbk[++i]);
        if (const std::uint16_t value = GbkToUnicode(lead, trail)) platform::AppendUtf8(utf8, value);
    }
    return true;
}

}  // namespace kavro
