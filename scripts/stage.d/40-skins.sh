#!/usr/bin/env bash
# Stages the skin files of the windows:
#   40-skins.sh <source root> <stage dir> <build dir>
# Every style sheet of data/skin and every picture of data/pictures goes
# into <stage>/skin, where the windows look for the file that PATTERN.XML
# names for the configured style, and for their pictures.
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
for file in "$src"/data/skin/*.qss "$src"/data/pictures/*.svg; do
  [ -e "$file" ] || continue
  target="$stage/skin/$(basename "$file")"
  cmp -s "$file" "$target" || cp "$file" "$target"
done
