/*
 * Each constant is a code carried by a component::Failure or passed to the shared argument and
 * guard helpers, which report under it.
 */
#pragma once
// The error codes of libTranslate.

namespace translate::code {

inline constexpr const char* kNotStarted = "ET17201";
inline constexpr const char* kMissingArgument = "ET17202";
inline constexpr const char* kUnknownDirection = "ET17203";
inline constexpr const char* kInvalidText = "ET17204";
inline constexpr const char* kConverterUnavailable = "ET17205";
inline constexpr const char* kInternal = "ET17299";

}  // namespace translate::code
