#!/usr/bin/env bash
# Makes the application icons from the logo's SVG source (icons/kestrin-db-logo.svg, a copy of
# ui/public/kestrin-db-logo.svg): PNG images at 16, 32, 48, 64, 128 and 256 pixels (the hicolor sizes of the
# Linux package, and the extension's icons), and the raw 32 x 32 RGBA
# image (4096 bytes) that the executable compiles in as its default window icon. Needs rsvg-convert
# (Debian: librsvg2-bin) and ImageMagick (Debian: imagemagick). Run it after changing the logo.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

cp ../ui/public/kestrin-db-logo.svg kestrin-db-logo.svg
for size in 16 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio kestrin-db-logo.svg -o "${size}x${size}.png"
done
# Straight (not premultiplied) 8-bit RGBA, rows top to bottom, as GdkPixbuf reads it.
/usr/bin/convert 32x32.png -depth 8 rgba:32x32.rgba
test "$(stat -c %s 32x32.rgba)" -eq 4096
