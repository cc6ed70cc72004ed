/*
 * Prints the broken condition and its place to stderr, then aborts the process.
 */
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/fuzz_target.h"

namespace fuzzing {

void Fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
    std::abort();
}

}  // namespace fuzzing
