#!/usr/bin/env bash
# Writes the desktop entry of the staged program, so that it can be started
# from the desktop's menu (copy or link it into ~/.local/share/applications):
#   50-desktop-entry.sh <source root> <stage dir> <build dir>
# The entry names the staged Bin/QnServer and the program's icon of the
# skin folder by their absolute paths.
set -euo pipefail
src="$1"
stage="$(cd "$2" && pwd)"

# Exec quoting of the desktop entry format: the path in double quotes with
# '"', '`', '$' and '\' escaped, then '\' doubled as every string value has it.
exec_path() {
  local quoted
  quoted="$(printf '%s' "$1" | sed -e 's/[\\"`$]/\\&/g')"
  printf '"%s"' "$quoted" | sed -e 's/\\/\\\\/g'
}
# A plain string value: '\' doubled; line breaks cannot occur in a path we stage.
string_value() { printf '%s' "$1" | sed -e 's/\\/\\\\/g'; }

icon="$stage/skin/appicon.svg"
mkdir -p "$stage/skin"
cmp -s "$src/data/pictures/appicon.svg" "$icon" || cp "$src/data/pictures/appicon.svg" "$icon"

entry="$stage/QnServer.desktop"
next="$entry.new"
{
  echo "[Desktop Entry]"
  echo "Type=Application"
  echo "Version=1.4"
  echo "Name=银企直联客户端"
  echo "Comment=企业与银行之间的直联客户端"
  echo "Exec=$(exec_path "$stage/Bin/QnServer")"
  echo "Path=$(string_value "$stage/Bin")"
  echo "Icon=$(string_value "$icon")"
  echo "Terminal=false"
  echo "StartupWMClass=QnServer"
  echo "Categories=Office;Finance;"
} > "$next"
if cmp -s "$next" "$entry"; then rm -f "$next"; else mv "$next" "$entry"; fi
