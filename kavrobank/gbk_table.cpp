/*
 * Turns a two-byte GBK code into its Unicode value by indexing a flat array. The first lookup
 * expands the generated pairs and runs into that array; later lookups only read it.
 */
#include "kavrobank/gbk_table.h"

#include <array>
#include <cstddef>

namespace kavro {

namespace {

struct GbkPair {
    std::uint16_t code;
    std::uint16_t value;
};

struct GbkRange {
    std::uint16_t first;
    std::uint16_t last;
    std::uint16_t firstValue;
};

#include "gbk_table_data.inc"

constexpr unsigned kFirstLead = 0x81;
constexpr unsigned kLastLead = 0xFE;

using Lookup = std::array<std::uint16_t, (kLastLead - kFirstLead + 1) * 256>;

// The first row starts at 0x8100, so code 0x8140 lands in slot 0x40.
std::size_t Slot(unsigned code) { return code - kFirstLead * 256; }

const Lookup& Table() {
    static const Lookup table = [] {
        Lookup built{};
        for (const GbkPair& pair : kGbkPairs) built[Slot(pair.code)] = pair.value;
        for (const GbkRange& range : kGbkRanges)
            for (unsigned code = range.first; code <= range.last; ++code)
                built[Slot(code)] = static_cast<std::uint16_t>(range.firstValue + (code - range.first));
        return built;
    }();
    return table;
}

}  // namespace

std::uint16_t GbkToUnicode(unsigned char lead, unsigned char trail) {
    // A lead of 0x80 or 0xFF would index outside the array. The trail needs no check, since a lead
    // has 256 slots.
    if (lead < kFirstLead || lead > kLastLead) return 0;
    return Table()[Slot(static_cast<unsigned>(lead) << 8 | trail)];
}

}  // namespace kavro
