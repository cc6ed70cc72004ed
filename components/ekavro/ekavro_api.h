#pragma once
// The entry points of libEKAVRO.x86, the token component the secure channel
// is handed; its wrapper binds them by name.

#include <cstdint>

#include "platform/export.h"

extern "C" {
// Starts the component; 0 is success.
QN_EXPORT std::int32_t Initialize();
// Stops the component; 0 is success.
QN_EXPORT std::int32_t Uninitialize();
}

namespace ekavro {
using InitializeProc = decltype(&Initialize);
using UninitializeProc = decltype(&Uninitialize);

inline constexpr const char* kInitializeName = "Initialize";
inline constexpr const char* kUninitializeName = "Uninitialize";
}  // namespace ekavro
