// The configuration documents' readers (Ini, and Iniplus of rows) on any
// text, the first byte choosing the reader: each either refuses with a
// TException, or what it read writes back, and the written text reads to
// the same text.

#include <string>

#include "ebank/exception.h"
#include "ebank/ini.h"
#include "ebank/iniplus.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

template <typename Document>
void RoundTrip(const std::string& text) {
    std::string written;
    try {
        const Document document(text);
        written = document.ToString();
    } catch (const ebank::TException&) {
        return;
    }
    std::string rewritten;
    try {
        rewritten = Document(written).ToString();
    } catch (const ebank::TException&) {
        FUZZ_CHECK(!"a written document reads back");
    }
    FUZZ_CHECK(rewritten == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0) {
        RoundTrip<ebank::Ini>(text);
    } else {
        RoundTrip<ebank::Iniplus>(text);
    }
    return 0;
}
