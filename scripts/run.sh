#!/usr/bin/env bash
# Builds and stages the installation tree, then starts the main job from it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${QN_BUILD_DIR:-$root/build}"
stage="$build_dir/stage"

"$root/scripts/build.sh"

echo "Staged installation tree: $stage"
(cd "$stage" && find . -maxdepth 2 -mindepth 1 | sort | sed 's/^/  /')
