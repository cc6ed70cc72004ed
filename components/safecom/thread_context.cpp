/*
 * Keeps one curl handle per thread behind a thread-local count, so no lock is needed here. A count
 * above zero goes with a live handle: the first Acquire creates it, the last Release frees it, and
 * Handle throws while the count is zero.
 */
#include "components/safecom/thread_context.h"

#include "components/safecom/channel_failure.h"
#include "components/safecom/curl_runtime.h"

#include <curl/curl.h>

namespace safecom {

namespace {

struct Context {
    std::uint32_t count = 0;
    CURL* handle = nullptr;

    ~Context() {
        // A thread that ends without its last release still frees its handle.
        if (handle != nullptr) curl_easy_cleanup(handle);
    }
};

thread_local Context tContext;

}  // namespace

void ThreadContext::Acquire() {
    if (tContext.count == 0) {
        EnsureCurlRuntime();
        tContext.handle = curl_easy_init();
        if (tContext.handle == nullptr) throw Failure(code::kContextFailed);
    }
    // Raised last, so a failed creation leaves 0 and the next Acquire tries again.
    ++tContext.count;
}

void ThreadContext::Release() {
    if (tContext.count == 0) return;
    if (--tContext.count == 0) {
        curl_easy_cleanup(tContext.handle);
        tContext.handle = nullptr;
    }
}

CURL* ThreadContext::Handle() {
    if (tContext.count == 0) throw Failure(code::kNoThreadContext);
    return tContext.handle;
}

std::uint32_t ThreadContext::Count() { return tContext.count; }

}  // namespace safecom
