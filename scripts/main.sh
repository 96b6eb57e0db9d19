#!/usr/bin/env bash
# Installs, builds the Release program and the scene client (nothing else), starts the renderer
# without a user interface, streams the showcase scene to it over its socket and checks the
# image it saves; the scene client shows the render's progress on one line.
# With --window the renderer shows the render in its window, which stays open afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
window=false
case "${1:-}" in
  "") ;;
  --window) window=true ;;
  *) echo "usage: scripts/main.sh [--window]" >&2; exit 1 ;;
esac
if $window && [ -z "${DISPLAY:-}" ]; then
  echo "--window needs a display, and DISPLAY is not set" >&2
  exit 1
fi

bash scripts/setup.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel "$(nproc)" --target corvane scene-client

width=640
height=360
image="$PWD/build/showcase.png"
log="$PWD/build/main-job-corvane.log"
rm -f "$image"
if $window; then
  # Its own session, so that the window outlives this script; its own name, so that it never
  # meets a window left open by an earlier run.
  instance="main-window-$$"
  setsid build/corvane --instance-name "$instance" >"$log" 2>&1 </dev/null &
  client_options=(--no-exit)
  echo "The render shows in corvane's window, which stays open afterwards."
else
  instance=main-job
  build/corvane --noui --instance-name "$instance" >"$log" 2>&1 &
  client_options=()
fi
renderer=$!
# Ends a renderer left behind by a failure below.
trap 'kill "$renderer" 2>/dev/null || true; cat "$log" >&2' EXIT

build/tools/scene-client --instance-name "$instance" --image "$image" --width "$width" --height "$height" \
  --timeout 300 "${client_options[@]}"

if ! $window; then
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
  if [ "$status" -ne 0 ]; then
    echo "corvane ended with exit code $status" >&2
    exit 1
  fi
elif ! kill -0 "$renderer" 2>/dev/null; then
  echo "corvane's window closed before the render could be seen" >&2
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
trap - EXIT
