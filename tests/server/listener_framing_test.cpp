// The listener's own reading of header blocks, fed whole and as they grow a
// byte at a time, and the Date of its answers.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "server/Qnlistener_framing.h"

namespace {

const char* Name(HeaderScan scan) {
    switch (scan) {
        case HeaderScan::kIncomplete: return "incomplete";
        case HeaderScan::kComplete: return "complete";
        case HeaderScan::kFolded: return "folded";
        case HeaderScan::kOther: return "other";
    }
    return "?";
}

// Fed a byte more at a time, as reads may bring it, until it is settled.
HeaderScan ScanGrowing(const std::string& bytes) {
    std::size_t scanned = 0;
    HeaderScan scan = HeaderScan::kIncomplete;
    for (std::size_t n = 1; n <= bytes.size() && scan == HeaderScan::kIncomplete; ++n) {
        scan = ScanHeaderBlock(std::string_view(bytes).substr(0, n), scanned);
    }
    return scan;
}

TEST(ListenerFraming, HeaderBlocksAreJudgedWholeAndGrowing) {
    struct Case {
        const char* name;
        std::string bytes;
        HeaderScan expected;
    };
    const Case cases[] = {
        {"plain", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", HeaderScan::kComplete},
        {"body after the block", "POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\n a\r\n", HeaderScan::kComplete},
        {"space-folded", "GET / HTTP/1.1\r\nX: a\r\n b\r\n\r\n", HeaderScan::kFolded},
        {"tab-folded", "GET / HTTP/1.1\r\nX: a\r\n\tb\r\n\r\n", HeaderScan::kFolded},
        {"folded first line", "GET / HTTP/1.1\r\n Host: x\r\n\r\n", HeaderScan::kFolded},
        {"no blank line yet", "GET / HTTP/1.1\r\nHost: x\r\n", HeaderScan::kIncomplete},
        {"bare line feed", "GET / HTTP/1.1\nHost: x\n\n", HeaderScan::kOther},
    };
    for (const Case& c : cases) {
        std::size_t scanned = 0;
        EXPECT_STREQ(Name(ScanHeaderBlock(c.bytes, scanned)), Name(c.expected)) << c.name << " whole";
        EXPECT_STREQ(Name(ScanGrowing(c.bytes)), Name(c.expected)) << c.name << " growing";
    }
}

TEST(ListenerFraming, OnlyChunkedAloneIsChunked) {
    const std::pair<const char*, bool> cases[] = {
        {"chunked", true},  {"Chunked", true},  {" chunked ", true},         {"xchunked", false},
        {"gzip", false},    {"", false},        {"chunked, identity", false}, {"gzip, chunked", false},
        {"chunkedx", false},
    };
    for (const auto& [value, chunked] : cases) EXPECT_EQ(IsChunkedAlone(value), chunked) << '"' << value << '"';
}

TEST(ListenerFraming, DatesAreHttpDates) {
    const std::pair<long long, const char*> cases[] = {
        {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
        {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
        {1798761599, "Thu, 31 Dec 2026 23:59:59 GMT"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(HttpDate(std::chrono::system_clock::time_point(std::chrono::seconds(seconds))), text) << seconds;
    }
}

}  // namespace
