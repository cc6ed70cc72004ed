#pragma once
// The error codes of libPubInfo. Each failure's text is the code, then the
// names concerned, in the item form "code ;_ ;name".

namespace pubinfo::code {

inline constexpr const char* kValueAbsent = "ET17001";
inline constexpr const char* kRowAbsent = "ET17002";
inline constexpr const char* kFieldAbsent = "ET17003";
inline constexpr const char* kListAbsent = "ET17004";
inline constexpr const char* kIniAbsent = "ET17005";
inline constexpr const char* kIniSectionAbsent = "ET17006";
inline constexpr const char* kIniplusAbsent = "ET17007";
inline constexpr const char* kIniplusSectionAbsent = "ET17008";
inline constexpr const char* kUnreadableField = "ET17009";
inline constexpr const char* kMissingArgument = "ET17010";
inline constexpr const char* kInternal = "ET17099";

}  // namespace pubinfo::code
