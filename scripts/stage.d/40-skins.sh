#!/usr/bin/env bash
# Stages the skin files of the windows:
#   40-skins.sh <source root> <stage dir> <build dir>
# Every style sheet of data/skin goes into <stage>/skin, where the windows
# look for the file that PATTERN.XML names for the configured style.
set -euo pipefail
src="$1"
stage="$2"

mkdir -p "$stage/skin"
for sheet in "$src"/data/skin/*.qss; do
  [ -e "$sheet" ] || continue
  target="$stage/skin/$(basename "$sheet")"
  cmp -s "$sheet" "$target" || cp "$sheet" "$target"
done
