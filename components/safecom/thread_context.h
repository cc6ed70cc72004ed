#pragma once
// The calling thread's channel context: one reusable HTTP handle, so that the
// thread's connection to the bank stays alive between sends. Inits and
// releases are counted per thread; the context ends with the last release.

#include <cstdint>

typedef void CURL;

namespace safecom {

class ThreadContext {
public:
    // Opens or counts the context of the calling thread; throws Failure.
    static void Acquire();
    // Releases one count; the last ends the context. Without one: nothing.
    static void Release();
    // The calling thread's handle; throws Failure kNoThreadContext.
    static CURL* Handle();
    // How many inits the calling thread holds (0: no context).
    static std::uint32_t Count();
};

}  // namespace safecom
