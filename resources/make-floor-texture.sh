#!/bin/bash
# Remakes the showcase scene's floor texture with ImageMagick (run once by hand; the scene client
# sends the committed file): four by four sandstone tiles, each its own shade, with pale grout.
set -euo pipefail
cd "$(dirname "$0")"

size=256
tiles=4
step=$((size / tiles))
draw=()
for row in $(seq 0 $((tiles - 1))); do
  for column in $(seq 0 $((tiles - 1))); do
    # A fixed spread of shades, so that the file is the same on every run.
    shade=$(( (row * 7 + column * 13) % 5 ))
    red=$((196 + shade * 8)); green=$((150 + shade * 7)); blue=$((108 + shade * 6))
    x=$((column * step)); y=$((row * step))
    draw+=(-fill "rgb($red,$green,$blue)" -draw "rectangle $x,$y $((x + step - 1)),$((y + step - 1))")
  done
done
grout=()
for line in $(seq 0 $((tiles - 1))); do
  at=$((line * step))
  grout+=(-draw "rectangle $at,0 $((at + 2)),$((size - 1))" -draw "rectangle 0,$at $((size - 1)),$((at + 2))")
done

convert -size ${size}x${size} xc:black "${draw[@]}" \
  \( -size ${size}x${size} -seed 31 plasma:grey50-grey50 -colorspace gray -blur 0x1 \) \
  -compose overlay -composite -fill '#ece6da' "${grout[@]}" -depth 8 -strip PNG24:floor-tiles.png
