#pragma once
// The entry points of libError, for the module itself and for the wrapper
// that binds them by ordinal. Booleans are one byte; text is UTF-8; error
// buffers hold 256 bytes.
//
// Both lookups take an error text: one item, or several items separated by
// "\r\n" (backslash-escaped as exceptions join them). An item is a code,
// optionally followed by parameters: "ED11306 amount", "ED11313 memo ;20",
// "CF21001 ;_ ;/path". The answer has one line per item, joined by "\r\n":
// the code's text from the store's "ERROR_DATA" in the current language,
// then the parameters in brackets, "text (memo, 20)". A code without a text
// gives a line that names it; "" gives "". A lookup never fails for its text.
//
// Flag (one byte): 0 gives the texts alone (status texts of replies); any
// other value, 1 by convention, puts each known code in front of its text,
// "ED11306: text (amount)", for operators who quote it.
// ErrorGetText and ErrorGetErrorText answer alike.

#include <cstdint>

#include "platform/export.h"

extern "C" {
// 1: binds the configuration store behind the handle; false when it cannot.
QN_EXPORT bool ErrorInit(void* pubInfoModule);
// 2: nothing to release; the binding stays for the other deliverable's wrapper.
QN_EXPORT bool ErrorUnInit();
// 3: frees a buffer this module handed out; null is accepted.
QN_EXPORT void ErrorFreeBuffer(char* buffer);
// 4, 5: the texts of an error text, as above.
QN_EXPORT bool ErrorGetText(char** buffer, std::uint32_t* length, const char* errorText, char* errorBuffer,
                            std::uint8_t flag);
QN_EXPORT bool ErrorGetErrorText(char** buffer, std::uint32_t* length, const char* errorText, char* errorBuffer,
                                 std::uint8_t flag);
// 6: reserved; reports failure.
QN_EXPORT bool ErrorReserved6();
}

namespace errortext {
using InitProc = decltype(&ErrorInit);
using UnInitProc = decltype(&ErrorUnInit);
using FreeBufferProc = decltype(&ErrorFreeBuffer);
using GetTextProc = decltype(&ErrorGetText);
using ReservedProc = decltype(&ErrorReserved6);
}  // namespace errortext
