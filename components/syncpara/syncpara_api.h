#pragma once
// The entry points of libSyncPara, for the module itself and for the callers
// that bind them by ordinal. Booleans are one byte; text is UTF-8; error
// buffers hold 256 bytes.

#include "platform/export.h"

extern "C" {
// 1: prepares a synchronisation: pubInfo is the configuration store's module
// handle; folder receives the files; compareFolder holds the local copies
// whose digests are compared (the login passes the same folder twice).
QN_EXPORT bool SyncParaInit(void* pubInfo, const char* folder, const char* compareFolder, char* errorBuffer);
// 2: ends the prepared synchronisation.
QN_EXPORT bool SyncParaUnInit();
// 3: synchronises the files of fileList (the login reply's list of parameter
// files); forcedList is empty or a list of files fetched in any case.
QN_EXPORT bool SyncParaSync(const char* fileList, const char* forcedList, char* errorBuffer);
}

namespace syncpara {
using InitProc = decltype(&SyncParaInit);
using UnInitProc = decltype(&SyncParaUnInit);
using SyncProc = decltype(&SyncParaSync);
}  // namespace syncpara
