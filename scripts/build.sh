#!/usr/bin/env bash
# build.sh <build-dir> [cmake options...]: configure once and build everything in <build-dir>.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
# Builds in other clones of this tree share ccache's results.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" --parallel "$(nproc)"
