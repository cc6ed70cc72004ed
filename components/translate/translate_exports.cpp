// The entry points of libTranslate. No exception leaves them.

#include "components/translate/translate_api.h"

#include <string>

#include "components/common/call_convention.h"
#include "components/common/store_reader.h"
#include "components/translate/chinese_converter.h"
#include "components/translate/translate_codes.h"

namespace {

// Binds this library's missing-argument code to the shared check; `what` is the parameter's name,
// passed along with it.
std::string Arg(const char* text, const char* what) {
    return component::TextArgument(text, translate::code::kMissingArgument, what);
}

// Runs the producer under the shared guard with this library's two general codes, so an export
// holds only the steps that yield its text.
template <typename Producer>
bool Data(char** buffer, std::uint32_t* length, char* errorBuffer, Producer&& produce) {
    return component::GuardedData(buffer, length, errorBuffer, translate::code::kInternal,
                                  translate::code::kMissingArgument, produce);
}

}  // namespace

extern "C" {

QN_EXPORT bool TranslateInit(void* pubInfoModule) { return component::BindModuleStore(pubInfoModule); }

QN_EXPORT bool TranslateUnInit() { return true; }

QN_EXPORT void TranslateFreeBuffer(char* buffer) { component::FreeHandedOut(buffer); }

QN_EXPORT bool TranslateGetText(char** buffer, std::uint32_t* length, const char* section, const char* key,
                                char* errorBuffer) {
    return Data(buffer, length, errorBuffer, [&] {
        // The result is dropped on purpose: the argument is checked like the others, but the
        // lookup below does not use it.
        Arg(section, "section");
        const std::string code = Arg(key, "key");
        const component::StoreReader& store = component::ModuleStore();
        // Tested before the lookup, so a call without a bound store fails with kNotStarted instead
        // of looking like an unknown code.
        if (!store.IsBound()) throw component::Failure(translate::code::kNotStarted);
        // An absent entry is no failure: value_or turns it into an empty text.
        return store.IniValue("LANGUAGE_DATA", code, store.LanguageCode()).value_or("");
    });
}

QN_EXPORT bool TranslateReserved5() { return false; }

QN_EXPORT bool TranslateConvert(char** buffer, std::uint32_t* length, const char* text, std::uint8_t direction,
                                char* errorBuffer) {
    return Data(buffer, length, errorBuffer, [&] {
        const std::string input = Arg(text, "text");
        // Must precede the cast, because ConvertChinese uses the direction as an index into an
        // array of two converters: 0 and 1 pass, while 2 to 255 are refused with the number as the
        // failure's detail.
        if (direction > static_cast<std::uint8_t>(translate::Direction::SimplifiedToTraditional)) {
            throw component::Failure(translate::code::kUnknownDirection, {std::to_string(direction)});
        }
        return translate::ConvertChinese(input, static_cast<translate::Direction>(direction));
    });
}

}  // extern "C"

#include "platform/ordinal_table_define.inc"
