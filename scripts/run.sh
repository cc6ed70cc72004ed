#!/usr/bin/env bash
# Builds and stages the installation tree, starts the bank simulator on the
# port the staged configuration names, and runs the program against it.
#
# With a display, QnServer opens in the notification area and runs until it is
# closed; the operator signs on from its menu. Without a display, QnServer runs
# offscreen while the core library's host signs on and carries each demo
# transaction once, then both stop.
#   run.sh [--core-demo]   the second form only, also with a display
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${QN_BUILD_DIR:-$root/build}"
stage="$build_dir/stage"
# The port of the staged configuration's HOST0, and the listener's port of QNSYSCFG.XML.
demo_port=8443
listener_port=9876

"$root/scripts/build.sh"

work="$(mktemp -d)"
bank_pid=""
server_pid=""
stop_all() {
  for pid in "$server_pid" "$bank_pid"; do
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}
trap stop_all EXIT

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

if [ "${1:-}" != "--core-demo" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  echo "Starting QnServer from $stage/Bin (listener 127.0.0.1:$listener_port); close it to stop"
  status=0
  (cd "$stage/Bin" && ./QnServer) || status=$?
  exit $status
fi

if [ "${1:-}" != "--core-demo" ]; then
  echo "No display: starting QnServer offscreen (listener 127.0.0.1:$listener_port)"
  (cd "$stage/Bin" && QT_QPA_PLATFORM=offscreen exec ./QnServer) > "$work/qnserver.out" 2>&1 &
  server_pid=$!
  answered=""
  for _ in $(seq 1 100); do
    if answered="$(curl -s --max-time 2 "http://127.0.0.1:$listener_port/" 2>/dev/null)" && [ -n "$answered" ]; then break; fi
    kill -0 "$server_pid" 2>/dev/null || { echo "QnServer ended:" >&2; cat "$work/qnserver.out" >&2; exit 1; }
    sleep 0.2
  done
  [ -n "$answered" ] || { echo "QnServer's listener did not answer" >&2; exit 1; }
  echo "QnServer's listener answers: $answered"
fi

echo "Signing on through the core library and carrying the demo transactions"
status=0
"$build_dir/tests/qncore_host" demo "$stage" || status=$?
echo "Core log of the run: $stage/log"
exit $status
