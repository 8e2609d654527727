#!/bin/sh
# Draws the menu and task bar icons in the sizes the desktop's icon theme asks for,
# with the shapes of resources/Renkalo.png (see resources/make-pictures.sh) drawn at
# each size rather than scaled up from 32 pixels. The 32-pixel icon installed is
# resources/Renkalo.png itself. Needs ImageMagick and bc; the build uses the
# committed pictures and never runs this.
set -e
cd "$(dirname "$0")/icons"
for size in 16 48 64 128 256; do
    # The 32-pixel drawing's coordinates scaled about the picture's outer edges
    # (ImageMagick puts the centre of the top-left pixel at 0,0).
    s=$(echo "scale=6; $size / 32" | bc)
    t=$(echo "scale=6; ($s - 1) / 2" | bc)
    at="affine $s,0,0,$s,$t,$t"
    convert -size "${size}x${size}" xc:none \
        -fill '#1F3A93' -stroke '#0B1E5B' -strokewidth 1 -draw "$at ellipse 13,16 10,14 0,360" \
        -fill '#F0F0F0' -stroke none -draw "$at ellipse 21,16 5,6 0,360" \
        -fill '#F2C200' -stroke '#8A6D00' -draw "$at path 'M 24,5 C 28,12 31,16 24,21 C 17,16 20,12 24,5 Z'" \
        -strip -define png:exclude-chunks=date,time "PNG32:Renkalo-$size.png"
done
