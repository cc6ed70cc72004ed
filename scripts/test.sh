#!/usr/bin/env bash
# Builds everything, runs every test through CTest, then each fuzz target
# for a short fixed number of inputs from its seed corpus. Arguments go to
# CMake (CI: -DQN_WERROR=ON).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${QN_BUILD_DIR:-$root/build}"
. "$root/scripts/banner.sh"

"$root/scripts/build.sh" "$@"
banner "test"
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" --timeout 600
"$root/scripts/fuzz.sh" --runs 2000
