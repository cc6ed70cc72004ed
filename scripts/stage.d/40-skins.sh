#!/usr/bin/env bash
# Stages the skin files of the windows:
#   40-skins.sh <source root> <stage dir> <build dir>
# Every style sheet of data/skin goes into <stage>/skin, where the windows
# look for the file that PATTERN.XML names for the configured style.
set -euo pipefail
src="$1"
stage="$2"

# Every sheet the skin settings name must be there to be staged.
pattern="$src/data/SysProp/PATTERN.XML"
[ -f "$pattern" ] || { echo "40-skins: $pattern is missing" >&2; exit 1; }
for named in $(sed -n 's|.*_FileName>\([^<]*\)</.*|\1|p' "$pattern"); do
  [ -f "$src/data/skin/$named" ] || { echo "40-skins: the style sheet $src/data/skin/$named is missing" >&2; exit 1; }
done

mkdir -p "$stage/skin"
for sheet in "$src"/data/skin/*.qss; do
  [ -e "$sheet" ] || continue
  target="$stage/skin/$(basename "$sheet")"
  cmp -s "$sheet" "$target" || cp "$sheet" "$target"
done
