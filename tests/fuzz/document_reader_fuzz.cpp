// The document reader on any text: it either refuses with a TException, or
// what it read writes back, and the written text reads to the same text.

#include <string>

#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string written;
    try {
        const ebank::EBStream message(text);
        written = message.ToString();
    } catch (const ebank::TException&) {
        return 0;
    }
    std::string rewritten;
    try {
        rewritten = ebank::EBStream(written).ToString();
    } catch (const ebank::TException&) {
        FUZZ_CHECK(!"a written message reads back");
    }
    FUZZ_CHECK(rewritten == written);
    return 0;
}
