#include "components/translate/chinese_converter.h"

#include <opencc/SimpleConverter.hpp>

#include <exception>
#include <mutex>

#include "components/common/call_convention.h"
#include "components/translate/translate_codes.h"
#include "platform/text_codec.h"

namespace translate {

namespace {

struct Converter {
    const char* config;
    std::once_flag made;
    // Made once and never destroyed: threads still converting while the
    // process ends never meet a dead converter.
    const opencc::SimpleConverter* converter = nullptr;
};

Converter gConverters[] = {{"t2s.json", {}, nullptr}, {"s2t.json", {}, nullptr}};

const opencc::SimpleConverter& ConverterFor(Direction direction) {
    Converter& slot = gConverters[static_cast<int>(direction)];
    try {
        // A failed attempt leaves the flag unset, so a later call tries again.
        std::call_once(slot.made, [&] { slot.converter = new opencc::SimpleConverter(slot.config); });
    } catch (const std::exception&) {
        throw component::Failure(code::kConverterUnavailable, {slot.config});
    }
    return *slot.converter;
}

}  // namespace

std::string ConvertChinese(const std::string& text, Direction direction) {
    if (text.empty()) return text;
    // The converter reads past the end of truncated sequences; refuse them.
    if (!platform::IsValidUtf8(text)) throw component::Failure(code::kInvalidText);
    const opencc::SimpleConverter& converter = ConverterFor(direction);
    try {
        return converter.Convert(text);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        throw component::Failure(code::kInvalidText);
    }
}

}  // namespace translate
