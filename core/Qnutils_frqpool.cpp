#include "core/Qnutils.h"

#include <cctype>
#include <limits>
#include <mutex>

#include "core/Qntrans.h"

TFrqPool gFrqPool;
ebank::TLocker gLoginLocker;

namespace {

std::int32_t ClampToInt32(std::int64_t value) {
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

}  // namespace

bool LoadFrqPool(const ebank::Ini& frq) {
    for (const char* name : {"PAYMENT", "QUERY", "ASTRICT"}) {
        std::lock_guard<ebank::TLocker> hold(gFrqPoolLocker);
        FRQ_INFORMATION& entry = gFrqPool[name];
        entry.count = 0;
        entry.cycle = ReadDecimal(frq.GetField(name, "cycle").GetValue());
        entry.max = ReadDecimal(frq.GetField(name, "max").GetValue());
        entry.interval = ReadDecimal(frq.GetField(name, "interval").GetValue());
        entry.beginTime = CurrentDateTime();
        entry.lastTime = entry.beginTime;
    }
    return true;
}

std::int32_t ReadDecimal(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    std::int64_t value = 0;
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
        if (value <= std::int64_t{1} << 40) value = value * 10 + (text[pos] - '0');
    }
    return ClampToInt32(negative ? -value : value);
}
