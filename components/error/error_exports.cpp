// The entry points of libError. No exception leaves them.

#include "components/error/error_api.h"

#include <string>

#include "components/common/call_convention.h"
#include "components/common/store_reader.h"
#include "components/error/error_codes.h"
#include "components/error/error_texts.h"

namespace {

// Does the work of both lookups. The lambda returns the finished text, and GuardedData deals with
// the buffer, the length and the error buffer.
bool Describe(char** buffer, std::uint32_t* length, const char* errorText, char* errorBuffer, std::uint8_t flag) {
    return component::GuardedData(buffer, length, errorBuffer, errortext::code::kInternal,
                                  errortext::code::kMissingArgument, [&] {
                                      // The pointer is turned into a string inside the guarded
                                      // call, so an exception raised for a bad argument is held
                                      // back there like one from the lookup itself.
                                      const std::string text = component::TextArgument(
                                          errorText, errortext::code::kMissingArgument, "error text");
                                      // Any non-zero flag counts as set, so 2 or 255 acts like 1.
                                      return errortext::DescribeErrors(component::ModuleStore(), text, flag != 0);
                                  });
}

}  // namespace

extern "C" {

// Comes before the lookups, which read their texts through ModuleStore.
QN_EXPORT bool ErrorInit(void* pubInfoModule) { return component::BindModuleStore(pubInfoModule); }

// Does not undo ErrorInit, and reports success even when nothing was bound.
QN_EXPORT bool ErrorUnInit() { return true; }

QN_EXPORT void ErrorFreeBuffer(char* buffer) { component::FreeHandedOut(buffer); }

QN_EXPORT bool ErrorGetText(char** buffer, std::uint32_t* length, const char* errorText, char* errorBuffer,
                            std::uint8_t flag) {
    return Describe(buffer, length, errorText, errorBuffer, flag);
}

// Kept identical to ErrorGetText by sharing Describe; a change to the answers belongs there, not
// in one of the two.
QN_EXPORT bool ErrorGetErrorText(char** buffer, std::uint32_t* length, const char* errorText, char* errorBuffer,
                                 std::uint8_t flag) {
    return Describe(buffer, length, errorText, errorBuffer, flag);
}

QN_EXPORT bool ErrorReserved6() { return false; }

}  // extern "C"

#include "platform/ordinal_table_define.inc"
