#pragma once
// The layout of a module's ordinal table: ELF has no ordinals, so every module
// of the project exports this one table beside its named entry points.

#include <cstdint>

namespace platform {

struct OrdinalEntry {
    std::uint32_t ordinal;  // 0 marks an entry left out of this build
    const char* name;
    void* proc;
};

struct OrdinalTable {
    std::uint32_t count;
    const OrdinalEntry* entries;
    const char* version;  // the project version the module was built with
};

inline constexpr const char* kOrdinalTableSymbol = "qn_ordinal_table";

}  // namespace platform
