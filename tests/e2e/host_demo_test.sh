#!/usr/bin/env bash
# The core's host in its demo mode on a tree whose start-up stops early:
#   host_demo_test.sh <qncore_host> <stage dir>
# It reports QnInitCom's failure with the start-up's code and exits 1.
set -euo pipefail
host="$1"
stage="$2"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for folder in Bin SysData SysProp; do cp -r "$stage/$folder" "$work/$folder"; done
rm "$work/Bin/libError.so"

fail() { echo "FAIL: $*" >&2; exit 1; }
status=0
"$host" demo "$work" > "$work/out" 2> "$work/err" || status=$?
[ "$status" = 1 ] || fail "exit status $status; $(cat "$work/out" "$work/err")"
grep -qE '^QnInitCom +FAILED +ED12045 \| ED11103$' "$work/out" || fail "no QnInitCom failure with its code: $(cat "$work/out" "$work/err")"
[ -s "$work/err" ] && fail "the host failed otherwise: $(cat "$work/err")"
echo "QnInitCom reported the start-up's code"
