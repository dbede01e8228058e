#!/usr/bin/env bash
# Draws the program's own artwork with ImageMagick. The files are kept in the repository; run this
# only to draw them again. Picture A is progressive, B and C baseline, as the windows expect.
set -euo pipefail
cd "$(dirname "$0")"
convert=/usr/bin/convert

# A, 354x480: rings on a dark red ground, for the open-source system's site.
$convert -size 354x480 gradient:'#7a0f2b'-'#1c0710' \
    -fill none -stroke '#f3d9a4' -strokewidth 14 -draw "arc 57,100 297,340 200,520" \
    -stroke '#e8b75c' -strokewidth 8 -draw "arc 107,150 247,290 20,330" \
    -stroke none -fill '#f3d9a4' -draw "circle 177,220 177,240" \
    -font DejaVu-Sans-Bold -pointsize 44 -fill '#f3d9a4' -gravity south -annotate +0+40 'open' \
    -strip -quality 88 -interlace JPEG picture-a.jpg

# B, 117x60: a box with an upward arrow, for the file-sharing service.
$convert -size 117x60 gradient:'#e6f1fb'-'#9fc6ea' \
    -fill '#2d6fb5' -stroke '#17406b' -strokewidth 2 -draw "roundrectangle 8,14 46,48 5,5" \
    -fill white -stroke none -draw "polygon 27,20 38,32 31,32 31,42 23,42 23,32 16,32" \
    -font DejaVu-Sans-Bold -pointsize 17 -fill '#17406b' -annotate +52+38 'share' \
    -strip -quality 90 -interlace none picture-b.jpg

# C, 121x25: a download badge, for the browser maker's download page.
$convert -size 121x25 gradient:'#ffb347'-'#e2571e' \
    -fill white -draw "polygon 9,6 17,6 17,11 21,11 13,19 5,11 9,11" \
    -font DejaVu-Sans-Bold -pointsize 12 -fill white -annotate +28+17 'Get browser' \
    -strip -quality 90 -interlace none picture-c.jpg

# The program icon, 16x16 in a 16-colour palette: a listing on a blue ground.
$convert -size 16x16 gradient:'#3a66c8'-'#142a66' \
    -fill '#f7f7f2' -draw "rectangle 3,2 12,13" -fill '#c9d3e6' -draw "rectangle 10,2 12,4" \
    -fill '#1c3f94' -draw "rectangle 5,4 9,4" -draw "rectangle 6,6 10,6" \
    -draw "rectangle 6,8 10,8" -draw "rectangle 7,10 10,10" \
    -fill '#f0a020' -draw "rectangle 5,6 5,11" -fill '#d04020' -draw "point 6,12" \
    -colors 16 -define png:bit-depth=4 -define png:color-type=3 -strip PNG8:icon.png

# The icon at the sizes desktop menus and docks ask for, drawn from icons/ravelmark.svg (16x16 is
# icon.png above). ImageMagick's own SVG renderer has no gradients, so the SVG uses flat fills.
for size in 22 24 32 48 64 128 256; do
    $convert -background none icons/ravelmark.svg -resize "${size}x${size}" -strip \
        "png32:icons/ravelmark-$size.png"
done
