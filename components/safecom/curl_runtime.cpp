#include "components/safecom/curl_runtime.h"

#include "components/safecom/channel_failure.h"

#include <curl/curl.h>

#include <mutex>

namespace safecom {

void EnsureCurlRuntime() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    // The library is never unloaded, so libcurl is never cleaned up again.
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (result != CURLE_OK) throw Failure(code::kContextFailed, {curl_easy_strerror(result)});
}

}  // namespace safecom
