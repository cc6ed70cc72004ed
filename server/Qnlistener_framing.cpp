#include "server/Qnlistener_framing.h"

#include <cstdio>
#include <ctime>
#include <strings.h>

namespace {

constexpr std::string_view kBlankLine = "\r\n\r\n";

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

}  // namespace

HeaderScan ScanHeaderBlock(std::string_view bytes, std::size_t& scanned) {
    const std::size_t from = scanned < kBlankLine.size() ? 0 : scanned - (kBlankLine.size() - 1);
    const std::size_t end = bytes.find(kBlankLine, from);
    const std::size_t last = end == std::string_view::npos ? bytes.size() : end;
    for (std::size_t i = from; i < last; ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return HeaderScan::kOther;
    }
    if (end == std::string_view::npos) {
        scanned = bytes.size();
        return HeaderScan::kIncomplete;
    }
    // Every line break of the block but the last, followed by a space or tab.
    for (std::size_t at = bytes.find("\r\n"); at < end; at = bytes.find("\r\n", at + 2)) {
        if (IsSpace(bytes[at + 2])) return HeaderScan::kFolded;
    }
    scanned = end + kBlankLine.size();
    return HeaderScan::kComplete;
}

bool IsChunkedAlone(std::string_view value) {
    while (!value.empty() && IsSpace(value.front())) value.remove_prefix(1);
    while (!value.empty() && IsSpace(value.back())) value.remove_suffix(1);
    constexpr std::string_view kChunked = "chunked";
    return value.size() == kChunked.size() && strncasecmp(value.data(), kChunked.data(), kChunked.size()) == 0;
}

std::string HttpDate(std::chrono::system_clock::time_point when) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::snprintf(text, sizeof(text), "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday], utc.tm_mday,
                  kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}
