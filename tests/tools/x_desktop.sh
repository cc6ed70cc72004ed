#!/usr/bin/env bash
# Runs a command on a virtual X screen of its own with a real window manager
# (openbox), so that windows get frames and title bars as on a desktop:
#   x_desktop.sh WIDTHxHEIGHT command [arguments...]
# The command's exit status is the script's. The X server and the window
# manager are ended however the command ends.
set -euo pipefail
size="$1"
shift

work="$(mktemp -d)"
xvfb=""
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "x_desktop: $*" >&2; exit 1; }

# The server picks a free display and writes its number.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 1 600); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  sleep 0.05
done
[ -s "$work/display" ] || fail "Xvfb gave no display"
export DISPLAY=":$(head -n1 "$work/display")"

HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
# The window manager is in charge once it names itself on the root window.
for _ in $(seq 1 600); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  kill -0 "$wm" 2>/dev/null || fail "openbox did not start: $(cat "$work/openbox.log")"
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || fail "openbox did not take the screen"

unset QT_QPA_PLATFORM
export QT_QPA_PLATFORM=xcb
status=0
"$@" || status=$?
exit "$status"
