#!/usr/bin/env bash
# The staging step of the configuration files, run against a scratch tree:
#   stage_config_data_test.sh <source root> <qncrypt> <qntexttable>
# Every file is staged encrypted (mode 0600) and decrypts to its plain source;
# a second run rewrites nothing, so files the program saved survive; a new
# configuration password stages everything again.
set -euo pipefail
src="$1"
qncrypt="$2"
texttable="$3"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
build="$work/build"
mkdir -p "$stage/Bin" "$stage/SysData" "$build/tools/qntexttable"
ln -s "$qncrypt" "$stage/Bin/qncrypt"
ln -s "$texttable" "$build/tools/qntexttable/qntexttable"
key="$stage/SysData/qn.key"
printf 'Ab3dEf6hIj9lMn2pQr5t' > "$key"

fail() { echo "FAIL: $*" >&2; exit 1; }
files=(SysData/SYSCONFIG.XML SysData/QNSYSCFG.XML SysData/ERRORDATAB.XML SysData/LANGUAGEDATAB.XML
       SysProp/TRANSCFG.XML SysProp/TRANSFRQ.XML SysProp/PATTERN.XML SysProp/ERRORDATA.XML SysProp/LANGUAGEDATA.XML)
stage_step() { bash "$src/scripts/stage.d/30-config-data.sh" "$src" "$stage" "$build" 2> "$work/step.err" || {
  cat "$work/step.err" >&2; fail "the step failed"; }; }
digests() { (cd "$stage" && sha256sum "${files[@]}"); }

stage_step
for file in "${files[@]}"; do
  [ -f "$stage/$file" ] || fail "$file not staged"
  [ "$(stat -c %a "$stage/$file")" = 600 ] || fail "$file is not private"
  grep -q '<?xml' "$stage/$file" && fail "$file staged in the clear"
  "$qncrypt" decrypt --key-file "$key" "$stage/$file" "$work/plain" || fail "$file does not decrypt"
  cmp -s "$work/plain" "$build/config-data/$file" || fail "$file decrypts to other content"
done
cmp -s "$build/config-data/SysData/SYSCONFIG.XML" "$src/data/SysData/SYSCONFIG.XML" || fail "SYSCONFIG.XML is not the source"
grep -q '<section name="ED12044">' "$build/config-data/SysData/ERRORDATAB.XML" || fail "error table lacks the system's codes"
grep -q '<section name="UI60070">' "$build/config-data/SysData/LANGUAGEDATAB.XML" || fail "language table lacks the window texts"

# A second run leaves everything as it was, also a file the program rewrote.
printf '<ini/>' > "$work/saved.xml"
"$qncrypt" encrypt --key-file "$key" "$work/saved.xml" "$stage/SysData/SYSCONFIG.XML"
before="$(digests)"
stage_step
[ "$(digests)" = "$before" ] || fail "a second run rewrote staged files"

# A new password stages every file again.
printf 'Zy8xWv5uTs2rQp9oNm6l' > "$key"
stage_step
for file in "${files[@]}"; do
  "$qncrypt" decrypt --key-file "$key" "$stage/$file" "$work/plain" || fail "$file not staged again with the new password"
  cmp -s "$work/plain" "$build/config-data/$file" || fail "$file decrypts to other content after the new password"
done
# Whatever the step needs and lacks stops it, named, before anything is staged.
refused() {
  local item="$1"
  rm -rf "$stage/SysProp"
  if bash "$src/scripts/stage.d/30-config-data.sh" "$src" "$stage" "$build" 2> "$work/step.err"; then
    fail "the step passed without $item"
  fi
  grep -qF "$item" "$work/step.err" || fail "the failure does not name $item: $(cat "$work/step.err")"
  [ -e "$stage/SysProp" ] && fail "the step staged something without $item"
  return 0
}
mv "$key" "$work/qn.key"
refused "$key"
: > "$key"
refused "$key"
mv "$work/qn.key" "$key"
mv "$stage/Bin/qncrypt" "$work/qncrypt"
refused "$stage/Bin/qncrypt"
mv "$work/qncrypt" "$stage/Bin/qncrypt"
mv "$build/tools/qntexttable/qntexttable" "$work/qntexttable"
refused "$build/tools/qntexttable/qntexttable"
mv "$work/qntexttable" "$build/tools/qntexttable/qntexttable"
echo "staged ${#files[@]} files"
