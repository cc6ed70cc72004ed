#pragma once
// The entry points of libTranslate, for the module itself and for the wrapper
// that binds them by ordinal. Booleans are one byte; text is UTF-8; error
// buffers hold 256 bytes.

#include <cstdint>

#include "platform/export.h"

extern "C" {
// 1: binds the configuration store behind the handle; true when it could.
QN_EXPORT bool TranslateInit(void* pubInfoModule);
// 2: nothing to release; the binding stays for the other deliverable's wrapper.
QN_EXPORT bool TranslateUnInit();
// 3: frees a buffer this module handed out; null is accepted.
QN_EXPORT void TranslateFreeBuffer(char* buffer);
// 4: the interface text of the code `key` in the configured language, from
// the store's "LANGUAGE_DATA" (section named by the code, one field per
// language code); "" for an unknown code. `section` is not needed by that layout.
QN_EXPORT bool TranslateGetText(char** buffer, std::uint32_t* length, const char* section, const char* key,
                                char* errorBuffer);
// 5: reserved; reports failure.
QN_EXPORT bool TranslateReserved5();
// 6: direction 0 converts Traditional to Simplified Chinese (an outgoing
// message), direction 1 Simplified to Traditional (a reply).
QN_EXPORT bool TranslateConvert(char** buffer, std::uint32_t* length, const char* text, std::uint8_t direction,
                                char* errorBuffer);
}

namespace translate {
using InitProc = decltype(&TranslateInit);
using UnInitProc = decltype(&TranslateUnInit);
using FreeBufferProc = decltype(&TranslateFreeBuffer);
using GetTextProc = decltype(&TranslateGetText);
using ReservedProc = decltype(&TranslateReserved5);
using ConvertProc = decltype(&TranslateConvert);
}  // namespace translate
