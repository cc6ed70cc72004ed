#!/usr/bin/env bash
# The desktop entry of the staging step, written for a scratch tree whose
# path needs quoting:
#   desktop_entry_test.sh <source root>
# The entry names the tree's program and icon, quotes the program's path as
# the format asks, and desktop-file-validate (when installed) has nothing to
# say about it.
set -euo pipefail
src="$1"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
stage="$work/my stage \$HOME"
mkdir -p "$stage/Bin"

fail() { echo "FAIL: $*" >&2; exit 1; }
bash "$src/scripts/stage.d/50-desktop-entry.sh" "$src" "$stage" "$work/build" || fail "the step failed"
entry="$stage/QnServer.desktop"
[ -f "$entry" ] || fail "no desktop entry"

value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(value Name)" = "银企直联客户端" ] || fail "Name is '$(value Name)'"
[ "$(value Type)" = "Application" ] || fail "Type is '$(value Type)'"
expected_exec="\"$work/my stage \\\\\$HOME/Bin/QnServer\""
[ "$(value Exec)" = "$expected_exec" ] || fail "Exec is '$(value Exec)', not '$expected_exec'"
icon="$(value Icon)"
[ "$icon" = "$stage/skin/appicon.svg" ] || fail "Icon is '$icon'"
cmp -s "$icon" "$src/data/pictures/appicon.svg" || fail "the icon is not ours"

if command -v desktop-file-validate > /dev/null; then
  # Its exit status does not tell warnings; its output does.
  report="$(desktop-file-validate "$entry" 2>&1 || true)"
  [ -z "$report" ] || fail "desktop-file-validate: $report"
fi

# A second run leaves the entry as it was.
before="$(stat -c %Y.%i "$entry")"
bash "$src/scripts/stage.d/50-desktop-entry.sh" "$src" "$stage" "$work/build" || fail "the second run failed"
[ "$(stat -c %Y.%i "$entry")" = "$before" ] || fail "the second run rewrote the entry"
echo "ok"
