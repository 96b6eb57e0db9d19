#!/usr/bin/env bash
# export-example.sh [--build-dir DIR] [--private]: the host-script road end to end. Installs,
# builds the renderer and the extension module in Release (or takes them from DIR, already
# built), then runs examples/export_scene.rb without a display: the module starts the renderer
# without its window (or connects to one that is running), exports the scene and waits for
# the image. With --private the run has folders of its own, so it meets no other renderer.
set -euo pipefail
cd "$(dirname "$0")/.."

build=""
private=false
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --private) private=true; shift ;;
    *) echo "usage: $0 [--build-dir DIR] [--private]" >&2; exit 2 ;;
  esac
done

if [ -z "$build" ]; then
  bash scripts/setup.sh
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  build=build
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --parallel "$(nproc)" --target corvane CorvaneRubyExtension220
fi
build=$(cd "$build" && pwd)

if $private; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  for name in XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_DATA_HOME TMPDIR; do
    mkdir -m 700 "$scratch/$name"
    export "$name=$scratch/$name"
  done
fi

image="$build/export-example.png"
env -u DISPLAY -u WAYLAND_DISPLAY ruby examples/export_scene.rb --module-dir "$build/ruby" \
  --renderer "$build/corvane" --image "$image" --width 320 --height 240
if [ "$(head -c 8 "$image" | od -An -tx1 | tr -d ' \n')" != "89504e470d0a1a0a" ]; then
  echo "no PNG image at $image" >&2
  exit 1
fi
