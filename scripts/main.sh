#!/usr/bin/env bash
# Installs, builds the Release product and runs the furthest end-to-end road that works today.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
if [ -x build/corvane ]; then
  build/corvane --help
fi
