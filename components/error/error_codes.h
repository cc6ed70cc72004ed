#pragma once
// The error codes of libError.

namespace errortext::code {

inline constexpr const char* kUnknownCode = "ET17301";
inline constexpr const char* kMissingArgument = "ET17302";
inline constexpr const char* kInternal = "ET17399";

}  // namespace errortext::code
