// Request bodies as the listener decodes them: refused with "ED10315", or
// decoded into valid UTF-8; a decoded text can always be encoded for a reply.

#include <string>

#include "ebank/exception.h"
#include "platform/text_codec.h"
#include "server/Qnhttp_text.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    std::string text;
    try {
        text = DecodeRequestBody(body);
    } catch (const ebank::TException& refusal) {
        FUZZ_CHECK(refusal.Message("\r\n", false) == "ED10315");
        return 0;
    }
    FUZZ_CHECK(platform::IsValidUtf8(text));
    const WireText wire = EncodeReplyBody(text);
    FUZZ_CHECK(!wire.charset.empty());
    std::string back;
    FUZZ_CHECK(platform::ConvertText(wire.bytes, wire.charset, "UTF-8", back));
    return 0;
}
