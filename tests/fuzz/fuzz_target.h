#pragma once
// Each fuzz target defines this entry; libFuzzer calls it in the fuzzing
// build, replay_main.cpp calls it for every kept input in the test build.

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Stops the run loudly: a broken property must reach the fuzzer as a crash.
#define FUZZ_CHECK(condition)                                                       \
    do {                                                                            \
        if (!(condition)) ::fuzzing::Fail(#condition, __FILE__, __LINE__);           \
    } while (0)

namespace fuzzing {
[[noreturn]] void Fail(const char* condition, const char* file, int line);
}
