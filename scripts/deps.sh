#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Skips apt entirely when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libxml2-dev libssl-dev openssl curl libcurl4-openssl-dev libcpp-httplib-dev libboost-dev
  libopencc-dev libopencc-data
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  libgtest-dev googletest libgmock-dev libbenchmark-dev
  fonts-noto-cjk xvfb xauth desktop-file-utils
  openbox x11-utils qt6-translations-l10n
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
