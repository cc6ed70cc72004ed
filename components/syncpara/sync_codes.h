/*
 * Names the failure codes of a synchronisation as strings that start the error text. Three concern
 * the entry points themselves: kNotInitialised, kBadArgument and kInternal; the others come from
 * the run or its components.
 */
#pragma once
// The codes libSyncPara raises; the texts are in its error table.

namespace syncpara::code {
inline constexpr const char kNotInitialised[] = "ET16200";
inline constexpr const char kFileNameRefused[] = "ET16201";
inline constexpr const char kStoreUnusable[] = "ET16202";
inline constexpr const char kChannelUnusable[] = "ET16203";
// Covers both a missing module handle and a module without the needed entry points, as do the
// channel's codes.
inline constexpr const char kCryptUnusable[] = "ET16204";
inline constexpr const char kPasswordUnreadable[] = "ET16205";
inline constexpr const char kFileListUnreadable[] = "ET16206";
inline constexpr const char kBankRefused[] = "ET16207";
inline constexpr const char kReplyUnusable[] = "ET16208";
inline constexpr const char kDigestMismatch[] = "ET16209";
inline constexpr const char kWriteFailed[] = "ET16210";
inline constexpr const char kFetchFailed[] = "ET16211";
inline constexpr const char kBadArgument[] = "ET16212";
inline constexpr const char kFolderUnusable[] = "ET16213";
inline constexpr const char kInternal[] = "ET16214";
}  // namespace syncpara::code
