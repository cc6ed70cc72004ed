// Opening sealed files (the encrypted configuration files). Any bytes either
// open, and then seal and open again to the same text, or are refused with a
// coded outcome and no text. A sealed text with one byte changed, or cut
// short, never opens.

#include <string>

#include "components/crypt/sealed_format.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

// One password for the whole run: its slow key derivation runs once.
constexpr char kPassword[] = "Fuzz0123456789abcdefX";

bool Refused(filecrypt::Outcome outcome) {
    return outcome == filecrypt::Outcome::NotSealed || outcome == filecrypt::Outcome::UnknownVersion ||
           outcome == filecrypt::Outcome::Rejected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string plain;
    if ((data[0] & 1) == 0) {
        // The bytes as a file on disk.
        const filecrypt::Outcome outcome = filecrypt::Open(kPassword, input, plain);
        if (outcome != filecrypt::Outcome::Ok) {
            FUZZ_CHECK(Refused(outcome));
            FUZZ_CHECK(plain.empty());
            return 0;
        }
        std::string sealed;
        FUZZ_CHECK(filecrypt::Seal(kPassword, plain, sealed) == filecrypt::Outcome::Ok);
        std::string reopened;
        FUZZ_CHECK(filecrypt::Open(kPassword, sealed, reopened) == filecrypt::Outcome::Ok && reopened == plain);
        return 0;
    }
    // The bytes as a plain text, sealed, then one byte changed or the end cut.
    std::string sealed;
    FUZZ_CHECK(filecrypt::Seal(kPassword, input, sealed) == filecrypt::Outcome::Ok);
    FUZZ_CHECK(sealed.size() == filecrypt::kHeaderSize + input.size() + filecrypt::kTagSize);
    FUZZ_CHECK(filecrypt::Open(kPassword, sealed, plain) == filecrypt::Outcome::Ok && plain == input);
    const std::size_t at = (static_cast<std::size_t>(data[0]) * 131 + input.size()) % sealed.size();
    std::string changed = sealed;
    if ((data[0] & 2) == 0) {
        changed[at] = static_cast<char>(changed[at] ^ (1 + (data[0] >> 2)));
    } else {
        changed.resize(at);
    }
    std::string opened;
    const filecrypt::Outcome outcome = filecrypt::Open(kPassword, changed, opened);
    FUZZ_CHECK(Refused(outcome));
    FUZZ_CHECK(opened.empty());
    return 0;
}
