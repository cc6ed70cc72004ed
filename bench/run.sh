#!/usr/bin/env bash
# Every benchmark in one command: builds a Release tree of its own
# (build-bench/, or $QN_BENCH_BUILD_DIR), runs each benchmark program bench_*
# found in its bench/ folder, keeps each program's whole output in
# <build>/bench-logs/, and prints, last, the summary lines of all of them:
# the roads first (core, listener, core-signed, program), the worker
# hand-off alone, then the document library,
# the start-up and the crypto library.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QN_BENCH_BUILD_DIR:-$root/build-bench}"
logs="$build/bench-logs"

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target stage benchmarks

mkdir -p "$logs"
rm -f "$logs"/*.log
# A summary line: a name or a key=value, then one or more key=value fields.
summary_pattern='^([A-Za-z][A-Za-z0-9_-]*|[A-Za-z][A-Za-z0-9_]*=[^ =]+)( [A-Za-z][A-Za-z0-9_]*=[^ ]+)+$'
failed=0
for program in "$build"/bench/bench_*; do
  [ -x "$program" ] || continue
  name="$(basename "$program")"
  echo "== $name" >&2
  if ! timeout 1200 "$program" > "$logs/$name.log" 2> >(tee "$logs/$name.err" >&2); then
    echo "== $name failed; see $logs/$name.log and $logs/$name.err" >&2
    failed=1
  fi
done

summary="$(cat "$logs"/*.log 2>/dev/null | grep -E "$summary_pattern" || true)"
order=('^road=core ' '^road=listener ' '^road=core-signed ' '^road=program ' '^handoff ' '^listener_memory ' '^docs ' '^startup ' '^crypto ')
echo
echo "summary:"
rest="$summary"
for pattern in "${order[@]}"; do
  printf '%s\n' "$summary" | grep -E -- "$pattern" || true
  rest="$(printf '%s\n' "$rest" | grep -v -E -- "$pattern" || true)"
done
[ -z "$rest" ] || printf '%s\n' "$rest"
exit "$failed"
