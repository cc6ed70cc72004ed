#!/usr/bin/env bash
# Lays out the installation tree around the built Bin folder:
#   stage.sh <source root> <stage dir> <build dir>
# Each step of scripts/stage.d runs in name order with the same arguments.
set -euo pipefail
src="$1"
stage="$2"
build="$3"
. "$src/scripts/banner.sh"
banner "stage $stage"

mkdir -p "$stage"/{Bin,SysData,SysProp,log,skin,plugin,SSLCert}
for step in "$src"/scripts/stage.d/*.sh; do
  [ -e "$step" ] || continue
  bash "$step" "$src" "$stage" "$build"
done
