// The entry points of libEKAVRO.x86. The token needs no state on this
// platform: starting and stopping always succeed.

#include "components/ekavro/ekavro_api.h"

extern "C" {

QN_EXPORT std::int32_t Initialize() { return 0; }

QN_EXPORT std::int32_t Uninitialize() { return 0; }

}  // extern "C"

#include "platform/ordinal_table_define.inc"
