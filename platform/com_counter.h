#pragma once
// COM initialisation has no meaning here; the call sites keep their per-thread
// pairing, which these counters record so that tests can check the balance.

namespace platform {

// CoInitialize: counts one initialisation of the calling thread. Always succeeds.
void ComInitialize();
// CoUninitialize: counts one release; a release without an initialisation does nothing.
void ComUninitialize();
// The calling thread's outstanding initialisations.
int ComInitCount();

}  // namespace platform
