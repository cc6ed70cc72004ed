#!/usr/bin/env bash
# Stages the installation's configuration files:
#   30-config-data.sh <source root> <stage dir> <build dir>
# The plain sources of data/SysData and data/SysProp, and the text tables
# built from the fragments of data/error-texts and data/ui-texts, are laid
# out in <build>/config-data and encrypted with the configuration password
# <stage>/SysData/qn.key into <stage>/SysData and <stage>/SysProp. A staged
# file is written again only when its plain content or the password changed,
# so what the program saved at run time survives the next build.
set -euo pipefail
src="$1"
stage="$2"
build="$3"

data="$src/data"
plain="$build/config-data"
stamps="$plain/.stamps"
key="$stage/SysData/qn.key"
texttable="$build/tools/qntexttable/qntexttable"
qncrypt="$stage/Bin/qncrypt"

# Everything the step needs is there, or it stops naming what is missing.
missing() {
  echo "30-config-data: $1 is missing; the configuration files cannot be staged" >&2
  exit 1
}
[ -x "$texttable" ] || missing "$texttable"
[ -s "$key" ] || missing "the configuration password $key"
[ -x "$qncrypt" ] || missing "$qncrypt"
for folder in "$data/error-texts" "$data/ui-texts" "$data/SysData" "$data/SysProp"; do
  [ -d "$folder" ] || missing "$folder"
done

umask 077
mkdir -p "$plain/SysData" "$plain/SysProp" "$stamps" "$stage/SysData" "$stage/SysProp"

# The fragments of one table, the system's own file last: a code that a
# component's fragment holds takes its texts from there.
fragments_of() {
  local folder="$1" file
  for file in "$folder"/*.tsv; do
    [ -e "$file" ] && [ "$(basename "$file")" != system.tsv ] && printf '%s\n' "$file"
  done
  [ -e "$folder/system.tsv" ] && printf '%s\n' "$folder/system.tsv"
  return 0
}

build_table() {
  local output="$1" folder="$2"
  local -a fragments
  mapfile -t fragments < <(fragments_of "$folder")
  "$texttable" "$output" "${fragments[@]}"
}

build_table "$plain/SysData/ERRORDATAB.XML" "$data/error-texts"
build_table "$plain/SysData/LANGUAGEDATAB.XML" "$data/ui-texts"
# The synchronised copies start as the installation's own tables.
cp "$plain/SysData/ERRORDATAB.XML" "$plain/SysProp/ERRORDATA.XML"
cp "$plain/SysData/LANGUAGEDATAB.XML" "$plain/SysProp/LANGUAGEDATA.XML"
cp "$data"/SysData/*.XML "$plain/SysData/"
cp "$data"/SysProp/*.XML "$plain/SysProp/"

# The simulated bank hands out the installation's own parameter files, so a
# sign-on synchronises the same content; the two tables exist only from here.
served="$build/banksim/data/params"
if [ -d "$served" ]; then
  for name in LANGUAGEDATA.XML ERRORDATA.XML TRANSCFG.XML TRANSFRQ.XML; do
    cmp -s "$plain/SysProp/$name" "$served/$name" || cp "$plain/SysProp/$name" "$served/$name"
  done
fi

encrypt_file() {
  "$qncrypt" encrypt --key-file "$key" "$1" "$2"
}

key_digest="$(sha256sum < "$key" | cut -d' ' -f1)"
# Magic and format version of what the tool writes now. A file staged in an
# older format is sealed again with its own content, which the program may
# have changed at run time.
format_of() { od -An -tx1 -N5 "$1" | tr -d ' \n'; }
probe="$stamps/.format-probe"
printf '<ini/>' > "$probe.plain"
encrypt_file "$probe.plain" "$probe"
format="$(format_of "$probe")"
rm -f "$probe" "$probe.plain"
reseal_file() {
  local opened="$stamps/.reseal.plain" status=0
  if "$qncrypt" decrypt --key-file "$key" "$1" "$opened"; then
    encrypt_file "$opened" "$1" || status=1
  else
    status=1
  fi
  rm -f "$opened"
  return "$status"
}
for folder in SysData SysProp; do
  for source in "$plain/$folder"/*.XML; do
    name="$(basename "$source")"
    target="$stage/$folder/$name"
    stamp="$stamps/$folder.$name"
    wanted="$(sha256sum < "$source" | cut -d' ' -f1) $key_digest"
    if [ -f "$target" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
      [ "$(format_of "$target")" = "$format" ] || reseal_file "$target" ||
        echo "30-config-data: $target kept in its older format" >&2
      continue
    fi
    encrypt_file "$source" "$target"
    printf '%s\n' "$wanted" > "$stamp"
  done
done
