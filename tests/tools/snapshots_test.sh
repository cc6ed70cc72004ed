#!/usr/bin/env bash
# The review pictures of every window, drawn by qnsnapshots from the Bin
# folder of a scratch copy of the staged tree (the start-up writes its log
# there), on a virtual X screen with a window manager, at 1024x768 and at
# 2560x1600 with a scale of 2:
#   snapshots_test.sh <qnsnapshots> <stage dir> <output dir>
# Every window and state gets a PNG with its frame, each frame (read by the
# tool with xwininfo) lies on the screen, and the pictures stay in the
# output folder for review, one folder per screen.
set -euo pipefail
tool="$1"
stage="$2"
output="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$stage/Bin/QnServer" ] || fail "no staged tree at $stage"
cp -a "$stage" "$work/stage"
cp "$tool" "$work/stage/Bin/qnsnapshots"
rm -rf "$output"
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"

framed="main main-signed-on main-listener-off signon password-change certificate settings-1 settings-2 settings-3
        settings-4 settings-https network-check about message-information message-warning message-question error
        error-detail session-ended-tray session-ended-no-tray"
screens="session-ended-tray-screen session-ended-no-tray-screen"
# Only on X: the main window pushed off the screen, minimised and restored.
framed="$framed main-restored"

for run in "1024x768 1" "2560x1600 2"; do
  read -r size scale <<<"$run"
  folder="$output/$size-scale$scale"
  XDG_RUNTIME_DIR="$work/runtime" QT_SCALE_FACTOR="$scale" \
    "$here/x_desktop.sh" "$size" "$work/stage/Bin/qnsnapshots" "$folder" >"$work/frames" \
    || { cat "$work/frames" >&2; fail "qnsnapshots failed on $size at scale $scale"; }
  for name in $framed $screens; do
    png="$folder/$name.png"
    [ -s "$png" ] || fail "no picture $size/$name.png"
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$name.png is no PNG"
  done
  width="${size%x*}"
  height="${size#*x}"
  for name in $framed; do
    line="$(grep "^frame $name " "$work/frames")" || fail "no frame read for $name on $size"
    read -r _ _ x y w h _ _ <<<"$line"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$width" ] && [ $((y + h)) -le "$height" ] \
      || fail "$name leaves the $size screen: $line"
  done
  cp "$work/frames" "$folder/frames.txt"
done
echo "ok: pictures in $output"
