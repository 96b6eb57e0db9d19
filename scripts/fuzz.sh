#!/usr/bin/env bash
# Builds the message-reader fuzz target with clang and runs it for about a minute from freshly
# generated seeds. Fails on any crash, leak or allocation above the cap.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_FUZZ=ON >/dev/null
cmake --build "$dir" --target message_reader_fuzz make_fuzz_seeds
corpus="$dir/corpus"
mkdir -p "$corpus"
"$dir/fuzz/make_fuzz_seeds" "$corpus"
# The reader reserves at most 64 MiB ahead of the data, so a larger single allocation is a fault.
"$dir/fuzz/message_reader_fuzz" -max_total_time=60 -rss_limit_mb=2048 -malloc_limit_mb=160 \
  -artifact_prefix="$dir/" -print_final_stats=1 "$corpus"
# The photometric profile reader for about 30 seconds; it writes its own valid seeds.
cmake --build "$dir" --target ies_reader_fuzz
mkdir -p "$dir/ies-corpus"
"$dir/fuzz/ies_reader_fuzz" -max_total_time=30 -max_len=8192 -rss_limit_mb=2048 -malloc_limit_mb=64 \
  -artifact_prefix="$dir/" -print_final_stats=1 "$dir/ies-corpus"
# The texture cache file reader for about 30 seconds; it writes its own valid seeds.
cmake --build "$dir" --target texture_cache_fuzz
# Its cache files go to a scratch folder of the build, emptied after the run.
mkdir -p "$dir/texture-corpus" "$dir/texture-scratch"
TMPDIR="$PWD/$dir/texture-scratch" "$dir/fuzz/texture_cache_fuzz" -max_total_time=30 -max_len=140000 \
  -rss_limit_mb=2048 -artifact_prefix="$dir/" -print_final_stats=1 "$dir/texture-corpus"
rm -rf "$dir/texture-scratch"
# The change road for about 30 seconds: messages applied to the engine's scene, the scene
# prepared and one pass traced over a 4 x 4 image, from the reader's seeds and the scene client's scene.
cmake --build "$dir" --target scene_change_fuzz scene-client
mkdir -p "$dir/scene-corpus"
"$dir/fuzz/make_fuzz_seeds" "$dir/scene-corpus"
"$dir/tools/scene-client" --scene quad --image seed.png --save-messages "$dir/scene-corpus/client-scene"
"$dir/fuzz/scene_change_fuzz" -max_total_time=30 -timeout=20 -rss_limit_mb=2048 \
  -artifact_prefix="$dir/" -print_final_stats=1 "$dir/scene-corpus"
