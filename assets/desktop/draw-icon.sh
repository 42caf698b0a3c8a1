#!/usr/bin/env bash
# Draws the application icon from the game's own artwork (the palette and the
# reel symbols of the skins) and renders it for the hicolor icon theme.
#
#   draw-icon.sh <output-dir> <name>
#
# writes <output-dir>/hicolor/scalable/apps/<name>.svg and
# <output-dir>/hicolor/<n>x<n>/apps/<name>.png for each theme size, rendered
# with rsvg-convert ($RSVG_CONVERT when set).
set -euo pipefail
out=${1:?usage: draw-icon.sh <output-dir> <name>}
name=${2:?usage: draw-icon.sh <output-dir> <name>}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../skins/draw-common.sh
. "$here/../skins/draw-common.sh"
rsvg=${RSVG_CONVERT:-rsvg-convert}

mkdir -p "$out/hicolor/scalable/apps"
svg="$out/hicolor/scalable/apps/$name.svg"

# A velvet tile with a gold rim, a reel window showing the seven, and the wild
# star in the corner: the richest symbol and the one that stands for any.
{
  svg_begin 256 256
  cat <<'ICON'
<rect x="8" y="8" width="240" height="240" rx="44" fill="url(#goldEdge)"/>
<rect x="18" y="18" width="220" height="220" rx="36" fill="url(#velvet)"/>
<rect x="18" y="18" width="220" height="220" rx="36" fill="url(#damask)"/>
<rect x="48" y="44" width="160" height="168" rx="18" fill="url(#gold)"/>
<rect x="58" y="54" width="140" height="148" rx="12" fill="url(#reelFace)" stroke="#5a3202" stroke-width="3"/>
ICON
  place_symbol 4 70 68 116
  place_symbol 0 170 166 72
  cat <<'ICON'
<rect x="60" y="58" width="136" height="24" rx="10" fill="url(#gloss)" opacity="0.6"/>
ICON
  svg_end
} > "$svg"

for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$out/hicolor/${size}x${size}/apps"
  "$rsvg" -w "$size" -h "$size" -o "$out/hicolor/${size}x${size}/apps/$name.png" "$svg"
done
