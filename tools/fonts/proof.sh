#!/usr/bin/env bash
# Renders proof sheets of the committed fonts as PNG files, to look at the
# icons at the sizes the editor draws them before committing a change.
#
#   bash tools/fonts/proof.sh [output folder]     (default: build/font-proof)
#
# Needs hb-view (Debian package libharfbuzz-bin); nothing else uses it, so the
# build does not install it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/font-proof}
fonts=$root/resources/fonts
command -v hb-view >/dev/null || { echo "proof.sh: hb-view missing (apt-get install libharfbuzz-bin)" >&2; exit 1; }
mkdir -p "$out"

icons=$'\ue110 \ue111 \ue80a \ue80b \ue80c \ue80d \ue113 \ue114 \ue238 \ue906 \ue907 \u2714\n\ue104 \ue11e \ue11c \ue120 \ue11b \ue11d \ue11f \ue118 \ue207 \ue208 \ue23a \ue23b'
units=$'C\u266f3 D\u266d4 A B  -12.5 \ue803 440 \ue802 4.2 \ue801 50 \ue804 120 \ue808 2 \ue809\n-12.5\ueb03 440\ueb02 12\ueb00 3.5\ueb06 1.2\ueb05 60\ueb04\n-12.5\uec03 440\uec02 12\uec00 3.5\uec06 1.2\uec05 60\uec04'
figures=$'0123456789 -12.5 4:1'

view() { printf '%s' "$2" > "$out/.text"; hb-view --margin=8 --text-file="$out/.text" -o "$out/$1" "${@:3}"; }
for size in 13 14 18 64; do
  view "icons-$size.png" "$icons" --font-file="$fonts/MrvNumbersCompressed.ttf" --font-size=$size
done
view units.png "$units" --font-file="$fonts/MrvNumbersCompressed.ttf" --font-size=36
for f in "" tnum ss01; do
  view "figures-${f:-plain}.png" "$figures" --font-file="$fonts/MrvNumbersCompressed.ttf" --font-size=36 \
    ${f:+--features=$f}
done
for product in 0066 0067; do
  view "emblems-$product.png" "ADG" --font-file="$fonts/$product/PluginSymbols.otf" --font-size=62
done
view text.png "VU −18 dB Gain Réduction 0123" --font-file="$fonts/CustomEmbedFont.ttf" --font-size=24 \
  --variations=wght=640
rm -f "$out/.text"
echo "proof sheets in $out"
