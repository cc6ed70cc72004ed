// Build tool: writes the GBK to Unicode table of the name conversion as
// compact C++ data (single pairs and runs), from the system's GBK converter
// plus the Private Use Area codes that converter leaves out.
//
//   kavro_gbk_table_gen <output file>

#include "platform/text_codec.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// The double-byte part of code page 936 as published.
constexpr std::size_t kExpectedConverterCodes = 21791;
// Runs shorter than this stay single pairs.
constexpr std::size_t kMinRun = 3;

using Table = std::map<std::uint16_t, std::uint16_t>;

bool ConverterValue(unsigned lead, unsigned trail, std::uint16_t& value) {
    const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    std::string utf32;
    if (!platform::ConvertText(std::string_view(pair, 2), "GBK", "UTF-32LE", utf32) || utf32.size() != 4) return false;
    const auto byte = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(utf32[i])); };
    const std::uint32_t point = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    if (point == 0 || point > 0xFFFF) return false;
    value = static_cast<std::uint16_t>(point);
    return true;
}

void AddPrivateUseArea(Table& table) {
    table[0xA8BC] = 0xE7C7;
    table[0xA8BF] = 0xE7C8;
    std::uint16_t value = 0xE815;
    for (std::uint16_t code = 0xFE50; code <= 0xFEA0; ++code) table[code] = value++;
}

struct Run {
    std::uint16_t first;
    std::uint16_t last;
    std::uint16_t firstValue;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    Table table;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x00; trail <= 0xFF; ++trail) {
            std::uint16_t value = 0;
            if (ConverterValue(lead, trail, value)) table[static_cast<std::uint16_t>(lead << 8 | trail)] = value;
        }
    }
    if (table.size() != kExpectedConverterCodes) {
        std::fprintf(stderr, "%s: the GBK converter gives %zu double-byte codes, expected %zu\n", argv[0],
                     table.size(), kExpectedConverterCodes);
        return 1;
    }
    AddPrivateUseArea(table);

    std::vector<Run> runs;
    for (const auto& [code, value] : table) {
        if (!runs.empty() && runs.back().last + 1 == code &&
            runs.back().firstValue + (runs.back().last - runs.back().first) + 1 == value)
            ++runs.back().last;
        else
            runs.push_back({code, code, value});
    }

    std::ofstream out(argv[1], std::ios::trunc);
    out << "// Generated at build time by kavro_gbk_table_gen; do not edit.\n"
        << "// " << table.size() << " codes.\n";
    char line[64];
    out << "inline constexpr GbkPair kGbkPairs[] = {\n";
    for (const Run& run : runs) {
        if (run.last - run.first + 1u >= kMinRun) continue;
        for (unsigned code = run.first; code <= run.last; ++code) {
            std::snprintf(line, sizeof line, "    {0x%04X, 0x%04X},\n", code, run.firstValue + (code - run.first));
            out << line;
        }
    }
    out << "};\ninline constexpr GbkRange kGbkRanges[] = {\n";
    for (const Run& run : runs) {
        if (run.last - run.first + 1u < kMinRun) continue;
        std::snprintf(line, sizeof line, "    {0x%04X, 0x%04X, 0x%04X},\n", run.first, run.last, run.firstValue);
        out << line;
    }
    out << "};\n";
    out.close();
    return out ? 0 : 1;
}
