#pragma once
// libcurl's process-wide start, done once whichever thread comes first.

namespace safecom {

// Throws Failure kContextFailed when libcurl cannot start.
void EnsureCurlRuntime();

}  // namespace safecom
