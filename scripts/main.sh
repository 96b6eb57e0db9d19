#!/usr/bin/env bash
# Installs, builds the Release program and the scene client (nothing else), starts the renderer
# without a user interface, streams the sample scene to it over its socket and checks the image
# it saves.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel "$(nproc)" --target corvane scene-client

width=320
height=240
image="$PWD/build/main-job.png"
rm -f "$image"
build/corvane --noui --instance-name main-job &
renderer=$!
# Ends a renderer left behind by a failure below.
trap 'kill "$renderer" 2>/dev/null || true' EXIT

build/tools/scene-client --instance-name main-job --image "$image" --width "$width" --height "$height" --timeout 300

# The renderer ends by itself once the image is saved.
for _ in $(seq 1 600); do
  kill -0 "$renderer" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$renderer" 2>/dev/null; then
  echo "corvane did not end within 60 s after the scene was rendered" >&2
  exit 1
fi
status=0
wait "$renderer" || status=$?
trap - EXIT
if [ "$status" -ne 0 ]; then
  echo "corvane ended with exit code $status" >&2
  exit 1
fi

if [ ! -s "$image" ] || [ "$(head -c 8 "$image" | od -An -tx1 | tr -d ' \n')" != "89504e470d0a1a0a" ]; then
  echo "no PNG image at $image" >&2
  exit 1
fi
size=$(identify -format '%w x %h' "$image")
if [ "$size" != "$width x $height" ]; then
  echo "the image is $size, not $width x $height" >&2
  exit 1
fi
echo "Rendered image: $image"
