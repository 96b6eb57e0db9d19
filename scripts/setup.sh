#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and benchmarks with.
# Idempotent: returns at once when everything is already there.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build ccache pkg-config lld
  clang libclang-rt-14-dev
  libboost-all-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libembree-dev
  libfreeimage-dev libtiff-dev libexempi-dev libexpat1-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  ruby-dev libcurl4-openssl-dev libwxgtk3.2-dev xvfb xauth
  libimage-exiftool-perl imagemagick ffmpeg
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages (${missing[*]}); run this script as root" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y --no-install-recommends "${missing[@]}"
