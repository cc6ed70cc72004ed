#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each on a copy
# of its seed corpus: for --runs N inputs (the test command's short run) or
# for --seconds S. A crash leaves its input in build-fuzz/artifacts/ and fails
# the run; keep such an input under tests/fuzz/corpus/<target>/ once mended.
#   scripts/fuzz.sh [--runs N | --seconds S] [target ...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${QN_FUZZ_BUILD_DIR:-$root/build-fuzz}"
. "$root/scripts/banner.sh"

limit=(-runs=2000)
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) limit=("-runs=$2"); shift 2 ;;
    --seconds) limit=("-max_total_time=$2"); shift 2 ;;
    -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  targets=()
  for dir in "$root"/tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

"$root/scripts/deps.sh"
banner "fuzz: configure and build $build_dir"
CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -DQN_FUZZ=ON -DQN_BUILD_TESTS=OFF -DQN_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target fuzz_targets 2>&1 | { grep -vE '^\[ *[0-9]+%\] (Built target|Automatic (MOC|UIC)|Scanning dependencies|Consolidate compiler) ' || true; }
banner "fuzz ${limit[*]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$build_dir/artifacts"
failed=0
for target in "${targets[@]}"; do
  corpus="$work/$target"
  cp -r "$root/tests/fuzz/corpus/$target" "$corpus"
  echo "fuzz: $target ${limit[*]}"
  if ! ASAN_OPTIONS=detect_leaks=1 "$build_dir/fuzz/fuzz_$target" "${limit[@]}" -max_len=65536 -timeout=10 -dict="$root/tests/fuzz/xml.dict" \
        -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="$build_dir/artifacts/$target-" \
        "$corpus" >"$work/$target.log" 2>&1; then
    tail -n 40 "$work/$target.log"
    echo "fuzz: $target FAILED (input in $build_dir/artifacts/)"
    failed=$((failed + 1))
  else
    grep -E '^#[0-9]+.*DONE' "$work/$target.log" | tail -n 1 || true
  fi
done
[ "$failed" -eq 0 ]
