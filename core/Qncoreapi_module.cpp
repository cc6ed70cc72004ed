// The core library as a module: its entry and its ordinal table.

#include "core/Qncoreapi.h"
#include "platform/static_order.h"

namespace {

// Process attach and detach. The statics its work reaches are made before it
// and go after it (platform/static_order.h), at unload and at process exit.
class TCoreLibraryEntry {
public:
    TCoreLibraryEntry() noexcept { Run(&QnInit); }
    ~TCoreLibraryEntry() { Run(&QnUnInit); }
    TCoreLibraryEntry(const TCoreLibraryEntry&) = delete;
    TCoreLibraryEntry& operator=(const TCoreLibraryEntry&) = delete;

private:
    // Loading never fails because of the start-up: its outcome shows later,
    // in the calls.
    static void Run(bool (*step)(char**, int*)) noexcept {
        char* reply = nullptr;
        int replyLen = 0;
        try {
            step(&reply, &replyLen);
        } catch (...) {
        }
        QnFreeBuffer(reply);
    }
};

TCoreLibraryEntry gCoreLibraryEntry QN_MODULE_ENTRY;

}  // namespace

#include "platform/ordinal_table_define.inc"
