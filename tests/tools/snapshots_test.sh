#!/usr/bin/env bash
# The review pictures of every window, drawn by qnsnapshots from the Bin
# folder of a scratch copy of the staged tree (the start-up writes its log
# there):
#   snapshots_test.sh <qnsnapshots> <stage dir> <output dir>
# Every window and state gets a non-empty PNG in the output folder, which
# is kept for review.
set -euo pipefail
tool="$1"
stage="$2"
output="$3"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$stage/Bin/QnServer" ] || fail "no staged tree at $stage"
cp -a "$stage" "$work/stage"
cp "$tool" "$work/stage/Bin/qnsnapshots"
rm -rf "$output"
QT_QPA_PLATFORM=offscreen "$work/stage/Bin/qnsnapshots" "$output" || fail "qnsnapshots failed"

for name in main main-signed-on signon password-change certificate settings-1 settings-2 settings-3 settings-4 \
            network-check about message-information message-warning message-question error error-detail; do
  png="$output/$name.png"
  [ -s "$png" ] || fail "no picture $name.png"
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$name.png is no PNG"
done
echo "ok: $(ls "$output" | wc -l) pictures in $output"
