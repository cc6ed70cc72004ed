#pragma once
// The listener's own reading of HTTP framing, where the parser is lenient:
// folded header lines and transfer codings; and the Date of its answers.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

enum class HeaderScan {
    kIncomplete,  // no blank line yet
    kComplete,    // the block ends, no folded line in it
    kFolded,      // a header line continues on the next one
    kOther,       // bare line feeds: the parser's to judge
};

// Looks at the bytes of a request from its first one; scanned keeps, between
// calls on a growing buffer, how far they have been looked at.
HeaderScan ScanHeaderBlock(std::string_view bytes, std::size_t& scanned);

// Whether a Transfer-Encoding value is chunked and nothing else.
bool IsChunkedAlone(std::string_view value);

// The time as an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"), whatever the
// locale.
std::string HttpDate(std::chrono::system_clock::time_point when);
