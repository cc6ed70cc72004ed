#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need, with
# apt-get as root (through sudo when not root). Skips apt entirely when
# everything is already present; apt's own output is shown only on failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/scripts/banner.sh"

PACKAGES=(
  build-essential cmake pkg-config
  libxml2-dev libxml2-utils python3 libssl-dev openssl curl libcurl4-openssl-dev libcpp-httplib-dev libboost-dev
  libopencc-dev libopencc-data
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  libgtest-dev googletest libgmock-dev libbenchmark-dev
  fonts-noto-cjk xvfb xauth desktop-file-utils
  openbox x11-utils qt6-translations-l10n
  clang libclang-rt-14-dev
  ccache
)

banner "packages"
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "packages: all ${#PACKAGES[@]} present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo > /dev/null || { echo "packages: installing ${missing[*]} needs root or sudo" >&2; exit 1; }
  SUDO="sudo"
fi
echo "packages: installing ${missing[*]}"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
export DEBIAN_FRONTEND=noninteractive
if ! { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; } > "$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "packages: apt-get failed" >&2
  exit 1
fi
echo "packages: installed"
