#!/usr/bin/env bash
# Installs what the build needs, configures, builds and stages the
# installation tree under build/stage. Extra arguments go to CMake
# (-DQN_WERROR=ON makes every compiler warning an error, as CI builds).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${QN_BUILD_DIR:-$root/build}"
. "$root/scripts/banner.sh"

"$root/scripts/deps.sh"
banner "configure $build_dir"
cmake -S "$root" -B "$build_dir" "$@" >/dev/null
banner "build"
# The compile and link lines stay; the bookkeeping lines of each of many targets go.
cmake --build "$build_dir" -j"$(nproc)" 2>&1 | { grep -vE '^\[ *[0-9]+%\] (Built target|Automatic (MOC|UIC)|Scanning dependencies|Consolidate compiler) ' || true; }
