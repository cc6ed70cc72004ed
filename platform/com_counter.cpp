/*
 * Keeps a thread-local count that ComUninitialize never takes below zero.
 */
#include "platform/com_counter.h"

namespace platform {

namespace {
thread_local int tComInits = 0;
}

void ComInitialize() { ++tComInits; }

void ComUninitialize() {
    if (tComInits > 0) --tComInits;
}

int ComInitCount() { return tComInits; }

}  // namespace platform
