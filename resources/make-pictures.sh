#!/bin/bash
# Remakes the program's built-in pictures with ImageMagick (run once by hand; the build only
# embeds the committed files): the program's icon, the splash picture, the overlay's close
# button in three looks and its don't-show-again box in three looks.
set -euo pipefail
cd "$(dirname "$0")"

convert -size 32x32 xc:none -fill '#2f4f6f' -draw 'roundrectangle 1,1 30,30 6,6' -fill white \
  -font DejaVu-Sans-Bold -pointsize 22 -gravity center -annotate +0+1 'C' -strip PNG32:icon.png

convert -size 720x405 gradient:'#1d2b3a-#4a6d8c' -font DejaVu-Sans-Bold -pointsize 72 -fill white \
  -gravity center -annotate +0-20 'Corvane' -font DejaVu-Sans -pointsize 24 -fill '#d0dce8' \
  -annotate +0+50 'Starting the renderer...' -quality 85 -sampling-factor 4:2:0 -strip splash.jpg

for look in normal:#5a5a5a pressed:#2e2e2e hover:#b03030; do
  convert -size 27x27 xc:none -fill "${look#*:}" -draw 'circle 13,13 13,1' -stroke white -strokewidth 2.5 \
    -draw 'line 8,8 18,18' -draw 'line 18,8 8,18' -strip "PNG32:close-${look%%:*}.png"
done

for look in unticked:#ffffff:0 ticked:#ffffff:1 ticked-hover:#dde8ff:1; do
  IFS=: read -r name fill tick <<< "$look"
  args=(-size 205x28 xc:none -fill "$fill" -stroke '#404040' -strokewidth 1 -draw 'rectangle 4,6 19,21')
  if [ "$tick" = 1 ]; then args+=(-stroke '#1a1a1a' -strokewidth 2 -fill none -draw 'polyline 7,13 11,18 17,9'); fi
  convert "${args[@]}" -stroke none -fill '#1a1a1a' -font DejaVu-Sans -pointsize 11 -gravity west \
    -annotate +26+0 "Don't show this message again" -strip "PNG32:check-$name.png"
done
