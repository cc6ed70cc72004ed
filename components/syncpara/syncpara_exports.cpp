// The entry points of libSyncPara. No exception leaves them: every failure
// becomes the error text of the caller's buffer.

#include "components/syncpara/syncpara_api.h"

#include "components/common/call_convention.h"
#include "components/syncpara/parameter_sync.h"
#include "components/syncpara/sync_codes.h"

#include <memory>
#include <mutex>

namespace {

// Guards gSync. SyncParaSync holds it for the whole run, so SyncParaUnInit waits and cannot
// destroy the object in use.
std::mutex gMutex;
std::unique_ptr<syncpara::ParameterSync> gSync;

template <typename Body>
bool Guarded(char* errorBuffer, Body&& body) {
    // Supplies kInternal as this module's fallback code, so the entry points need not repeat it.
    return component::Guarded(errorBuffer, syncpara::code::kInternal, body);
}

}  // namespace

extern "C" {

QN_EXPORT bool SyncParaInit(void* pubInfo, const char* folder, const char* compareFolder, char* errorBuffer) {
    return Guarded(errorBuffer, [&] {
        if (pubInfo == nullptr) throw component::Failure(syncpara::code::kBadArgument, {"store handle"});
        if (folder == nullptr || compareFolder == nullptr) {
            throw component::Failure(syncpara::code::kBadArgument, {"folder"});
        }
        // Built before the lock is taken: if construction throws, an earlier prepared
        // synchronisation stays in place, and the files are not read under the mutex.
        auto sync = std::make_unique<syncpara::ParameterSync>(pubInfo, folder, compareFolder);
        std::lock_guard lock(gMutex);
        gSync = std::move(sync);
    });
}

QN_EXPORT bool SyncParaUnInit() {
    std::lock_guard lock(gMutex);
    // Resetting an empty pointer is harmless, so a repeated call also returns true.
    gSync.reset();
    return true;
}

QN_EXPORT bool SyncParaSync(const char* fileList, const char* forcedList, char* errorBuffer) {
    return Guarded(errorBuffer, [&] {
        if (fileList == nullptr) throw component::Failure(syncpara::code::kBadArgument, {"file list"});
        std::lock_guard lock(gMutex);
        if (!gSync) throw component::Failure(syncpara::code::kNotInitialised);
        // A null forced list counts as an empty one, whereas a null file list is refused above.
        gSync->Run(fileList, forcedList == nullptr ? "" : forcedList);
    });
}

}  // extern "C"

#include "platform/ordinal_table_define.inc"
