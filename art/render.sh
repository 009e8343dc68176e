#!/usr/bin/env bash
# Renders every picture of the product from the vector sources in this folder:
# the application icons under host/icons/ and the page's images under src/assets/.
# Needs rsvg-convert (librsvg2-bin) and python3.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# render SVG SIZE MODE DEST: draw at SIZE x SIZE, then repack as rgb or rgba.
render() {
  rsvg-convert -w "$2" -h "$2" "$here/$1" -o "$tmp/out.png"
  mkdir -p "$(dirname "$4")"
  python3 "$here/pngpack.py" "$3" "$tmp/out.png" "$4"
}

icons="$root/host/icons"
for size in 16 24 32 48 64 128 256; do
  render app-icon.svg "$size" rgba "$icons/${size}x${size}.png"
done
cp "$icons/256x256.png" "$icons/128x128@2x.png"
python3 "$here/pngpack.py" ico "$icons/icon.ico" \
  "$icons/32x32.png" "$icons/16x16.png" "$icons/24x24.png" \
  "$icons/48x48.png" "$icons/64x64.png" "$icons/256x256.png"
python3 "$here/pngpack.py" icns "$icons/icon.icns" \
  "icp4=$icons/16x16.png" "icp5=$icons/32x32.png" "icp6=$icons/64x64.png" \
  "ic07=$icons/128x128.png" "ic08=$icons/256x256.png" \
  "ic11=$icons/32x32.png" "ic12=$icons/64x64.png" "ic13=$icons/256x256.png"

logo="$root/src/assets/logo"
img="$root/src/assets/icons"
render logo.svg 1254 rgb "$logo/logo.png"
render favicon.svg 512 rgba "$logo/favicon.png"
render extract.svg 512 rgb "$img/extract.png"
render prepare.svg 512 rgb "$img/prepare.png"
render continue.svg 512 rgba "$img/continue.png"
render select-xml.svg 512 rgba "$img/select-xml.png"
