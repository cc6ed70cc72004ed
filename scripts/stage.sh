#!/usr/bin/env bash
# Lays out the installation tree around the built Bin folder:
#   stage.sh <source root> <stage dir>
set -euo pipefail
src="$1"
stage="$2"

mkdir -p "$stage"/{Bin,SysData,SysProp,log,skin,plugin,SSLCert}
