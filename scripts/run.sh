#!/usr/bin/env bash
# Builds and stages the installation tree, starts the bank simulator on the
# port the staged configuration names, runs the core library's host once in
# its demo mode against it, and stops the simulator again.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${QN_BUILD_DIR:-$root/build}"
stage="$build_dir/stage"
# The port of the staged configuration's HOST0.
demo_port=8443

"$root/scripts/build.sh"

work="$(mktemp -d)"
bank_pid=""
stop_bank() {
  if [ -n "$bank_pid" ] && kill -0 "$bank_pid" 2>/dev/null; then
    kill -TERM "$bank_pid" 2>/dev/null || true
    wait "$bank_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_bank EXIT

echo "Starting banksim on 127.0.0.1:$demo_port"
"$build_dir/banksim/banksim" --data "$build_dir/banksim/data" --identity "$build_dir/banksim/identity" \
  --port "$demo_port" --admin-port 0 --ready-file "$work/ready" --log "$work/banksim.log" &
bank_pid=$!
for _ in $(seq 1 300); do
  [ -s "$work/ready" ] && break
  kill -0 "$bank_pid" 2>/dev/null || { echo "banksim did not start:" >&2; cat "$work/banksim.log" >&2 || true; exit 1; }
  sleep 0.1
done
[ -s "$work/ready" ] || { echo "banksim did not get ready" >&2; exit 1; }

status=0
"$build_dir/tests/qncore_host" demo "$stage" || status=$?
echo "Core log of the run: $stage/log"
exit $status
