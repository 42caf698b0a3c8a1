#!/usr/bin/env bash
# Draws every picture of the four skin containers as SVG and renders each to a
# PNG of its exact size with rsvg-convert ($RSVG_CONVERT when set).
#
#   draw.sh <output-dir>
#
# writes <output-dir>/svg/<picture>.svg and <output-dir>/<picture>.png. The
# manifests (manifest101.txt ...) give every entry its picture, position and
# colour key; the sizes drawn here must match the sizes noted there (the test
# skins.manifest_sizes checks it). Transparent parts stay transparent in the
# PNG: the container tool turns them into the entry's colour key (magenta).
set -euo pipefail
out=${1:?usage: draw.sh <output-dir>}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=draw-common.sh
. "$here/draw-common.sh"
mkdir -p "$out/svg"

# pic <name> <width> <height>: the SVG body comes on stdin.
pic() {
  { svg_begin "$2" "$3"; cat; svg_end; } > "$out/svg/$1.svg"
}

# ---------------------------------------------------------------- widgets --

# Glossy betting button: gold rim, coloured body, glass highlight.
# button <name> <w> <h> <colour> <normal|active|disable>
button() {
  local name=$1 w=$2 h=$3 colour=$4 state=$5 fill rim gloss dy=0
  case $state in
    normal)  fill=$colour; rim="url(#goldEdge)"; gloss=1 ;;
    active)  fill=${colour}Down; rim="url(#gold)"; gloss=0.35; dy=1 ;;
    disable) fill=grey; rim="#8a8a8a"; gloss=0.18 ;;
  esac
  pic "$name" "$w" "$h" <<B
<rect x="0.5" y="0.5" width="$((w-1))" height="$((h-1))" rx="10" fill="#120400"/>
<rect x="1.5" y="1.5" width="$((w-3))" height="$((h-3))" rx="9" fill="$rim"/>
<rect x="3.5" y="$((3+dy)).5" width="$((w-7))" height="$((h-7-dy))" rx="7" fill="url(#$fill)" stroke="#000000" stroke-opacity="0.45"/>
<rect x="6" y="$((5+dy))" width="$((w-12))" height="$(( (h-10)*9/20 ))" rx="6" fill="url(#gloss)" opacity="$gloss"/>
$( [ "$state" = active ] && echo "<rect x=\"4\" y=\"4\" width=\"$((w-8))\" height=\"4\" rx=\"2\" fill=\"#000000\" fill-opacity=\"0.35\"/>" )
B
}

# Small arrow button for the coin and spin-count steppers.
# arrow <name> <w> <h> <left|right|up|down> <normal|active|disabled>
arrow() {
  local name=$1 w=$2 h=$3 dir=$4 state=$5 fill=wine glyph="#fff2c0" rim="url(#goldEdge)"
  case $state in
    active)   fill=amber; glyph="#ffffff"; rim="url(#gold)" ;;
    disabled) fill=grey; glyph="#b0b0b0"; rim="#6a6a6a" ;;
  esac
  local cx=$((w/2)) cy=$((h/2)) s=$(( (w<h ? w : h) / 4 + 1 )) pts
  case $dir in
    left)  pts="$((cx+s/2)),$((cy-s)) $((cx-s)),$cy $((cx+s/2)),$((cy+s))" ;;
    right) pts="$((cx-s/2)),$((cy-s)) $((cx+s)),$cy $((cx-s/2)),$((cy+s))" ;;
    up)    pts="$((cx-s)),$((cy+s/2)) $cx,$((cy-s)) $((cx+s)),$((cy+s/2))" ;;
    down)  pts="$((cx-s)),$((cy-s/2)) $cx,$((cy+s)) $((cx+s)),$((cy-s/2))" ;;
  esac
  pic "$name" "$w" "$h" <<A
<rect x="0.5" y="0.5" width="$((w-1))" height="$((h-1))" rx="4" fill="#120400"/>
<rect x="1" y="1" width="$((w-2))" height="$((h-2))" rx="3.5" fill="$rim"/>
<rect x="2" y="2" width="$((w-4))" height="$((h-4))" rx="3" fill="url(#$fill)"/>
<rect x="3" y="3" width="$((w-6))" height="$(( (h-6)/2 ))" rx="2" fill="url(#gloss)" opacity="0.5"/>
<polygon points="$pts" fill="$glyph" stroke="#2a0800" stroke-width="1" stroke-linejoin="round"/>
A
}

# White pictogram drawn in a 20 x 20 box, for the round icons of the
# caption buttons and the main menu.
icon_body() {
  case "$1" in
    back)    echo '<path d="M15 15 C15 9 12 7 7 7 M10 3 L6 7 L10 11" fill="none" stroke="#fff" stroke-width="2.6" stroke-linecap="round" stroke-linejoin="round"/>' ;;
    gear)    echo '<circle cx="10" cy="10" r="5.2" fill="none" stroke="#fff" stroke-width="3.2" stroke-dasharray="2.3 1.8"/><circle cx="10" cy="10" r="4" fill="none" stroke="#fff" stroke-width="2"/><circle cx="10" cy="10" r="1.5" fill="#fff"/>' ;;
    reset)   echo '<path d="M15.5 10 A5.5 5.5 0 1 1 12.5 5.2" fill="none" stroke="#fff" stroke-width="2.4" stroke-linecap="round"/><path d="M11 2 L15 5 L11 8 Z" fill="#fff"/>' ;;
    update)  echo '<path d="M10 3 V12 M6 8.5 L10 12.5 L14 8.5" fill="none" stroke="#fff" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/><path d="M4 13 V16 H16 V13" fill="none" stroke="#fff" stroke-width="2" stroke-linejoin="round"/>' ;;
    check)   echo '<path d="M4.5 10.5 L8.5 14.5 L15.5 6" fill="none" stroke="#fff" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/>' ;;
    cross)   echo '<path d="M5.5 5.5 L14.5 14.5 M14.5 5.5 L5.5 14.5" fill="none" stroke="#fff" stroke-width="3" stroke-linecap="round"/>' ;;
    play)    echo '<path d="M7 4.5 L15.5 10 L7 15.5 Z" fill="#fff" stroke="#fff" stroke-width="1.2" stroke-linejoin="round"/>' ;;
    star)    echo '<path d="M10 2.5 L12.2 7.7 L17.6 8 L13.4 11.5 L14.8 17 L10 14 L5.2 17 L6.6 11.5 L2.4 8 L7.8 7.7 Z" fill="#fff"/>' ;;
    chart)   echo '<rect x="3.5" y="10" width="3" height="6" fill="#fff"/><rect x="8.5" y="6" width="3" height="10" fill="#fff"/><rect x="13.5" y="3" width="3" height="13" fill="#fff"/>' ;;
    help)    echo '<path d="M7 7.5 C7 4 13 4 13 7.5 C13 10 10 10 10 12.5" fill="none" stroke="#fff" stroke-width="2.6" stroke-linecap="round"/><circle cx="10" cy="16" r="1.7" fill="#fff"/>' ;;
    power)   echo '<path d="M6.5 6.5 A5.5 5.5 0 1 0 13.5 6.5" fill="none" stroke="#fff" stroke-width="2.4" stroke-linecap="round"/><path d="M10 3 V10" stroke="#fff" stroke-width="2.4" stroke-linecap="round"/>' ;;
  esac
}

# A button whose caption the program draws at its top left (alignment 0):
# the picture leaves that zone clear, underlines it in gold and ends in a
# round icon, so caption and icon read as one control on any background.
# caption_button <name> <w> <h> <icon> <disc colour>
caption_button() {
  local name=$1 w=$2 h=$3 icon=$4 colour=${5:-wine} r
  r=$(( h/2 ))
  pic "$name" "$w" "$h" <<C
<rect x="0" y="$((h-2))" width="$((w-h-1))" height="1.6" fill="url(#goldFlat)"/>
<circle cx="$((w-r)).0" cy="$r.0" r="$((r-1)).3" fill="url(#$colour)" stroke="url(#goldEdge)" stroke-width="1.4"/>
<svg x="$((w-h+2))" y="2" width="$((h-4))" height="$((h-4))" viewBox="0 0 20 20">$(icon_body "$icon")</svg>
C
}

# Dark display box behind a number; opaque, the corners take the colour of
# what lies behind (matte).
# value_box <name> <w> <h> <matte>
value_box() {
  pic "$1" "$2" "$3" <<V
<rect width="$2" height="$3" fill="$4"/>
<rect x="0.5" y="0.5" width="$(($2-1))" height="$(($3-1))" rx="3" fill="url(#lcd)" stroke="url(#goldEdge)" stroke-width="1"/>
<rect x="2" y="1.5" width="$(($2-4))" height="1" fill="#000000" fill-opacity="0.8"/>
<rect x="3" y="$(($3-3))" width="$(($2-6))" height="1" fill="#ffd27a" fill-opacity="0.12"/>
V
}

# A fully transparent picture: entries that only give a text its rectangle.
clear_picture() { pic "$1" "$2" "$3" </dev/null; }

# ------------------------------------------------------------ backgrounds --

# The crest over the menu screens and the splash: the name in gold capitals.
wordmark() { # <x> <y> <size>
  cat <<W
<text x="$1" y="$2" text-anchor="middle" font-family="DejaVu Serif" font-weight="bold" font-size="$3" letter-spacing="1" fill="url(#gold)" stroke="#3a0400" stroke-width="$(( $3 / 12 + 1 ))" paint-order="stroke">SALTRUN</text>
W
}

pic GameBackground 240 320 <<'G'
<rect width="240" height="320" fill="url(#velvet)"/>
<rect width="240" height="320" fill="url(#damask)"/>
<rect x="0" y="0" width="240" height="44" fill="#000000" fill-opacity="0.25"/>
<rect x="0" y="43" width="240" height="1.5" fill="url(#goldFlat)"/>
<text x="120" y="33" text-anchor="middle" font-family="DejaVu Serif" font-weight="bold" font-size="26" letter-spacing="2" fill="url(#gold)" stroke="#2a0200" stroke-width="3" paint-order="stroke">SALTRUN</text>
<path d="M22 22 l4 -4 l4 4 l-4 4 z M210 22 l4 -4 l4 4 l-4 4 z" fill="url(#gold)"/>
<rect x="10.5" y="82.5" width="219" height="209" rx="10" fill="url(#ivory)" stroke="url(#goldEdge)" stroke-width="2.5"/>
<rect x="15.5" y="87.5" width="209" height="199" rx="7" fill="none" stroke="#c99f4a" stroke-opacity="0.45"/>
<rect x="0" y="294" width="240" height="26" fill="#000000" fill-opacity="0.35"/>
<rect x="0" y="294" width="240" height="1" fill="url(#goldFlat)" opacity="0.7"/>
G

# The game screen: win table panel at the top, reel cabinet, value band and
# button tray. The reels, frames, texts and buttons are drawn over it.
{
  rows=""
  for r in 0 1 2 3 4 5 6 7 8; do
    y=$((21 + 13*r))
    [ $((r % 2)) -eq 1 ] && rows+="<rect x=\"3\" y=\"$y\" width=\"234\" height=\"13\" fill=\"#ffffff\" fill-opacity=\"0.045\"/>"
    [ "$r" -gt 0 ] && rows+="<rect x=\"4\" y=\"$y\" width=\"232\" height=\"0.8\" fill=\"#ffd27a\" fill-opacity=\"0.16\"/>"
  done
  pic wndGameStandalone 240 320 <<G
<rect width="240" height="320" fill="url(#velvet)"/>
<rect width="240" height="320" fill="url(#damask)"/>
<rect x="2" y="18.5" width="236" height="120.5" rx="4" fill="url(#panel)" stroke="url(#goldEdge)" stroke-width="1.5"/>
<rect x="3" y="21" width="234" height="13" fill="#ffd27a" fill-opacity="0.10"/>
$rows
<rect x="109.5" y="20" width="1" height="118" fill="#ffd27a" fill-opacity="0.35"/>
<rect x="151.5" y="20" width="1" height="118" fill="#ffd27a" fill-opacity="0.2"/>
<rect x="193.5" y="20" width="1" height="118" fill="#ffd27a" fill-opacity="0.2"/>
<rect x="16" y="139.5" width="208" height="87" rx="5" fill="#070102" stroke="url(#goldEdge)" stroke-width="2"/>
<rect x="18" y="182.5" width="204" height="1.5" fill="#ff3a2a"/>
<rect x="0" y="266" width="240" height="54" fill="url(#panel)"/>
<rect x="0" y="266" width="240" height="1.2" fill="url(#goldFlat)"/>
G
}

pic wndGameStandaloneTopLine 240 18 <<'T'
<rect width="240" height="18" fill="url(#panel)"/>
<rect x="0" y="16.2" width="240" height="1.8" fill="url(#goldFlat)"/>
<!-- ornament centred between BACK (ends at 64) and OPTIONS (starts at 148) -->
<rect x="70" y="7.6" width="18" height="0.8" fill="#d9a032" fill-opacity="0.7"/>
<rect x="124" y="7.6" width="18" height="0.8" fill="#d9a032" fill-opacity="0.7"/>
<path d="M89 8 l3 -3 l3 3 l-3 3 z M117 8 l3 -3 l3 3 l-3 3 z" fill="#d9a032"/>
<path d="M106 2.5 l5.5 5.5 l-5.5 5.5 l-5.5 -5.5 z" fill="url(#gold)" stroke="#5a3202" stroke-width="0.8"/>
T
pic wndGameStandaloneBottomLine 240 4 <<'T'
<rect width="240" height="4" fill="#1a0204"/>
<rect y="0.5" width="240" height="2" fill="url(#goldFlat)"/>
T

# Chrome rim around one reel window (the three frames share it).
pic frame 66 84 <<'F'
<path fill-rule="evenodd" fill="url(#chrome)" d="M3 0 H63 Q66 0 66 3 V81 Q66 84 63 84 H3 Q0 84 0 81 V3 Q0 0 3 0 Z M2 2 V82 H64 V2 Z"/>
<rect x="0.5" y="0.5" width="65" height="83" rx="3" fill="none" stroke="#2a2e36" stroke-width="1"/>
F
# Pay line markers beside the reels.
pic frame_arrow_left 14 16 <<'F'
<polygon points="1.5,1.5 12.5,8 1.5,14.5" fill="url(#red)" stroke="#f4cf5c" stroke-width="1.4" stroke-linejoin="round"/>
F
pic frame_arrow_right 14 16 <<'F'
<polygon points="12.5,1.5 1.5,8 12.5,14.5" fill="url(#red)" stroke="#f4cf5c" stroke-width="1.4" stroke-linejoin="round"/>
F
# Multiplied over each reel window: dark at the top and bottom edges, so the
# flat strip looks like a turning drum.
pic reel_gradient 62 80 <<'R'
<linearGradient id="drum" x1="0" y1="0" x2="0" y2="1">
 <stop offset="0" stop-color="#303030"/><stop offset="0.22" stop-color="#b4b4b4"/>
 <stop offset="0.5" stop-color="#ffffff"/><stop offset="0.78" stop-color="#b4b4b4"/>
 <stop offset="1" stop-color="#303030"/>
</linearGradient>
<linearGradient id="sides" x1="0" y1="0" x2="1" y2="0">
 <stop offset="0" stop-color="#000" stop-opacity="0.35"/><stop offset="0.14" stop-color="#000" stop-opacity="0"/>
 <stop offset="0.86" stop-color="#000" stop-opacity="0"/><stop offset="1" stop-color="#000" stop-opacity="0.35"/>
</linearGradient>
<rect width="62" height="80" fill="url(#drum)"/>
<rect width="62" height="80" fill="url(#sides)"/>
R

# The big-win backdrop: a burst of light with the words in the lower half,
# under the falling symbols.
{
  rays=""
  for a in 0 30 60 90 120 150 180 210 240 270 300 330; do
    rays+="<path d=\"M120 104 L100 -300 L140 -300 Z\" transform=\"rotate($a 120 104)\" fill=\"#ffe9a0\" fill-opacity=\"0.13\"/>"
  done
  pic WinBackground 240 320 <<W
<rect width="240" height="320" fill="url(#burst)"/>
$rays
<rect width="240" height="320" fill="url(#damask)"/>
<text x="120" y="232" text-anchor="middle" font-family="DejaVu Serif" font-weight="bold" font-size="50" fill="url(#gold)" stroke="#4a0600" stroke-width="5" paint-order="stroke">BIG</text>
<text x="120" y="284" text-anchor="middle" font-family="DejaVu Serif" font-weight="bold" font-size="50" fill="url(#gold)" stroke="#4a0600" stroke-width="5" paint-order="stroke">WIN!</text>
<rect x="30" y="294" width="180" height="2" fill="url(#goldFlat)"/>
<rect x="30" y="186" width="180" height="2" fill="url(#goldFlat)"/>
W
}

# -------------------------------------------------------------- game screen --

for state in normal active disable; do
  suffix=${state^}; [ "$state" = normal ] && suffix=
  button "spin$suffix"     59 48 green "$state"
  button "stopspin$suffix" 59 48 red   "$state"
  button "betone$suffix"   59 48 blue  "$state"
  button "betmax$suffix"   59 48 amber "$state"
done
for dir in left right; do
  arrow "step_$dir"        12 17 "$dir" normal
  arrow "step_${dir}_active" 12 17 "$dir" active
done
caption_button top_back    62 16 back
caption_button top_options 90 16 gear

value_box value_win    46 17 "#2c050c"
value_box value_bet    22 17 "#2c050c"
value_box value_credit 61 17 "#2c050c"
value_box value_coin   46 17 "#2c050c"
value_box value_spins  44 17 "#2c050c"
clear_picture label_win    25 12
clear_picture label_bet    27 12
clear_picture label_credit 49 12
clear_picture label_coin   32 12
clear_picture label_spins  38 12

# Win table: symbols at 12 x 12, the shared "ANY" cell, the "3", the
# "ANYWHERE" note, the value cell and the three tappable coin columns.
for s in 0 1 2 3 4; do
  pic "table_symbol$s" 12 12 <<S
$(place_symbol "$s" 0 0 12)
S
done
clear_picture table_any 24 12
clear_picture table_three 10 12
clear_picture table_value 42 13
clear_picture table_column 42 120
pic table_anywhere 70 13 <<'S'
<text x="1" y="10" font-family="DejaVu Sans" font-weight="bold" font-size="9" letter-spacing="0.4" fill="#ffe070">ANYWHERE</text>
S

# ------------------------------------------------------------- message box --

pic messagebox 220 180 <<'M'
<rect x="1.5" y="1.5" width="217" height="177" rx="12" fill="url(#panel)" stroke="url(#goldEdge)" stroke-width="3"/>
<path d="M4 44 V14 Q4 4 14 4 H206 Q216 4 216 14 V44 Z" fill="url(#wine)"/>
<rect x="4" y="43.5" width="212" height="1.5" fill="url(#goldFlat)"/>
<text x="110" y="31" text-anchor="middle" font-family="DejaVu Serif" font-weight="bold" font-size="17" letter-spacing="2" fill="url(#gold)" stroke="#2a0200" stroke-width="2" paint-order="stroke">SALTRUN</text>
<rect x="8.5" y="49.5" width="203" height="122" rx="6" fill="none" stroke="#c99f4a" stroke-opacity="0.35"/>
M
caption_button msg_yes    60 18 check green
caption_button msg_no     60 18 cross red
caption_button msg_ok     60 18 check green
caption_button msg_retry  80 18 reset blue
caption_button msg_cancel 92 18 cross red
# Six frames of a ring of lamps, the lit one walking round.
for k in 0 1 2 3 4 5; do
  dots=""
  for d in 0 1 2 3 4 5; do
    age=$(( (k - d + 6) % 6 ))
    case $age in 0) c="#ff4030" ;; 1) c="#c82a1e" ;; 2) c="#963028" ;; *) c="#7a4440" ;; esac
    dots+="<circle cx=\"12\" cy=\"3.6\" r=\"2.8\" fill=\"$c\" stroke=\"#1a0200\" stroke-width=\"0.6\" transform=\"rotate($((d*60)) 12 12)\"/>"
    [ "$age" -eq 0 ] && dots+="<circle cx=\"11.2\" cy=\"2.8\" r=\"1\" fill=\"#ffe0d0\" transform=\"rotate($((d*60)) 12 12)\"/>"
  done
  pic "progress$((k+1))" 24 24 <<P
$dots
P
done

# ---------------------------------------------------------------- menus --

pic title_plate 214 30 <<'T'
<rect x="1" y="1" width="212" height="28" rx="6" fill="url(#wine)" stroke="url(#goldEdge)" stroke-width="2"/>
<rect x="5" y="4.5" width="204" height="21" rx="4" fill="none" stroke="#f4cf5c" stroke-opacity="0.45"/>
<path d="M8 15 l3.5 -3.5 l3.5 3.5 l-3.5 3.5 z M199 15 l3.5 -3.5 l3.5 3.5 l-3.5 3.5 z" fill="url(#gold)"/>
T
for item in resume:play newgame:star statistics:chart options:gear help:help exit:power; do
  pic "menu_${item%%:*}" 184 29 <<B
<rect x="0.5" y="0.5" width="183" height="28" rx="14" fill="#2a0600"/>
<rect x="1.5" y="1.5" width="181" height="26" rx="13" fill="url(#goldEdge)"/>
<rect x="3.5" y="3.5" width="177" height="22" rx="11" fill="url(#wine)"/>
<rect x="10" y="4.5" width="164" height="9" rx="4.5" fill="url(#gloss)" opacity="0.55"/>
<circle cx="15" cy="14.5" r="8.5" fill="url(#gold)" stroke="#5a3202" stroke-width="1"/>
<svg x="8.5" y="8" width="13" height="13" viewBox="0 0 20 20"><g transform="translate(0.6 0.6)" opacity="0.55">$(icon_body "${item#*:}" | sed 's/#fff/#3a1800/g')</g>$(icon_body "${item#*:}" | sed 's/#fff/#5a0a10/g')</svg>
B
done
caption_button card_back   66 18 back
caption_button card_reset  74 18 reset
caption_button card_update 200 22 update

# Options: the sound switch (a speaker panel, lit or muted), its notes, the
# record player of the music switch, the volume slider and its ends.
speaker_panel() { # <name> <on|off>
  local body="#8a8a8a" cone="#5a5a5a" extra
  if [ "$2" = on ]; then
    body="url(#gold)"; cone="#7a4908"
    extra='<path d="M48 30 Q54 36 48 42 M53 26 Q62 36 53 46" fill="none" stroke="#ffe070" stroke-width="2.4" stroke-linecap="round"/>'
  else
    extra='<path d="M47 29 L59 43 M59 29 L47 43" stroke="#e0302a" stroke-width="3" stroke-linecap="round"/>'
  fi
  pic "$1" 90 64 <<S
<rect x="1" y="1" width="88" height="62" rx="8" fill="url(#wine)" stroke="url(#goldEdge)" stroke-width="2"/>
<rect x="4" y="15" width="82" height="0.8" fill="#f4cf5c" fill-opacity="0.5"/>
<path d="M18 30 H26 L38 21 V51 L26 42 H18 Z" fill="$body" stroke="#1a0400" stroke-width="1.5" stroke-linejoin="round"/>
<rect x="18" y="30" width="8" height="12" fill="$cone"/>
$extra
S
}
speaker_panel sound_on on
speaker_panel sound_off off
for n in 1 2 3; do
  pic "note$n" 10 14 <<N
<path d="M7.5 1.5 V10" stroke="#ffe070" stroke-width="1.6"/>
$( [ "$n" -ne 2 ] && echo '<path d="M7.5 1.5 Q9.5 3 9 6" fill="none" stroke="#ffe070" stroke-width="1.4"/>' )
<ellipse cx="5" cy="10.5" rx="3.6" ry="2.7" fill="url(#gold)" stroke="#3a1800" stroke-width="0.8"/>
N
done
pic music_plinth 98 64 <<'P'
<rect x="1" y="1" width="96" height="62" rx="8" fill="url(#wine)" stroke="url(#goldEdge)" stroke-width="2"/>
<rect x="4" y="15" width="90" height="0.8" fill="#f4cf5c" fill-opacity="0.5"/>
<circle cx="30" cy="38" r="25" fill="#1a0406" stroke="#c99f4a" stroke-opacity="0.6"/>
<circle cx="84" cy="22" r="5" fill="url(#chrome)" stroke="#2a2e36"/>
P
vinyl() { # <label colour>: grooves and a label with a notch, so turning shows
  cat <<V
<circle cx="24" cy="24" r="23" fill="url(#vinyl)" stroke="#000" stroke-width="1"/>
<circle cx="24" cy="24" r="19" fill="none" stroke="#3c3c3c" stroke-width="0.7"/>
<circle cx="24" cy="24" r="15.5" fill="none" stroke="#3c3c3c" stroke-width="0.7"/>
<path d="M10 12 A18 18 0 0 1 22 6" fill="none" stroke="#9a9a9a" stroke-opacity="0.6" stroke-width="2" stroke-linecap="round"/>
<circle cx="24" cy="24" r="8.5" fill="$1" stroke="#3a0400" stroke-width="0.8"/>
<path d="M24 16 L26 21 L22 21 Z" fill="#fff6c8"/>
<circle cx="24" cy="24" r="1.6" fill="#111"/>
V
}
pic music_disc_m 48 48 <<V
$(vinyl "#d8160e")
V
# The check box drawn over the plinth: as large as the plinth, so it lines
# up whether it is sized from its own entry or from the plinth's.
pic music_disc 98 64 <<V
<svg x="6" y="14" width="48" height="48">$(vinyl "#d8160e")</svg>
V
tone_arm() { # <angle>: rotation of the arm about its pivot (36, 10)
  cat <<T
<g transform="rotate($1 36 10)">
 <path d="M36 10 L36 40 L30 48" fill="none" stroke="url(#chrome)" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/>
 <path d="M36 10 L36 40 L30 48" fill="none" stroke="#2a2e36" stroke-width="0.8" stroke-linecap="round" stroke-linejoin="round"/>
 <rect x="25" y="46" width="8" height="5" rx="1" transform="rotate(40 29 48)" fill="#d8d8d8" stroke="#202020" stroke-width="0.8"/>
</g>
<circle cx="36" cy="10" r="5.5" fill="url(#chrome)" stroke="#2a2e36"/>
<circle cx="36" cy="10" r="2" fill="#2a2e36"/>
T
}
pic music_arm_off 44 56 <<T
$(tone_arm -8)
T
pic music_arm_on 44 56 <<T
$(tone_arm 50)
T
{
  ticks=""
  for i in 0 1 2 3 4 5 6 7 8; do
    x=$((14 + i*140/8))
    ticks+="<rect x=\"$x\" y=\"16\" width=\"1\" height=\"3\" fill=\"#f4cf5c\" fill-opacity=\"0.7\"/>"
  done
  pic volume_track 168 22 <<V
<rect x="0.5" y="0.5" width="167" height="21" rx="10.5" fill="url(#wine)" stroke="url(#goldEdge)" stroke-width="1"/>
<rect x="8" y="9" width="152" height="4" rx="2" fill="#0a0102" stroke="#000" stroke-width="0.6"/>
<path d="M9 12 L159 9.5 V12.5 Z" fill="#f4cf5c" fill-opacity="0.35"/>
$ticks
V
}
pic volume_thumb 14 22 <<'V'
<rect x="1" y="1" width="12" height="20" rx="4" fill="url(#gold)" stroke="#3a1800" stroke-width="1"/>
<rect x="3" y="2.5" width="8" height="7" rx="3" fill="url(#gloss)" opacity="0.8"/>
<rect x="6.5" y="7" width="1" height="9" fill="#5a3202"/>
V
for sign in minus plus; do
  glyph='<rect x="4" y="7" width="8" height="2.2" fill="#fff"/>'
  [ $sign = plus ] && glyph+='<rect x="6.9" y="4" width="2.2" height="8" fill="#fff"/>'
  pic "volume_$sign" 16 16 <<V
<circle cx="8" cy="8" r="7.2" fill="url(#wine)" stroke="url(#goldEdge)" stroke-width="1.4"/>
$glyph
V
done
clear_picture label_option 90 12

# Statistics: value boxes on the ivory card and the clear label rectangles.
value_box stat_value 94 20 "#f8eed4"
clear_picture stat_label 104 18

# Help: the card (the same as on the background), the paging arrows, the
# symbol pictures and the button and value pictures the text refers to.
pic help_card 220 210 <<'H'
<rect x="0.5" y="0.5" width="219" height="209" rx="10" fill="url(#ivory)" stroke="url(#goldEdge)" stroke-width="2.5"/>
<rect x="5.5" y="5.5" width="209" height="199" rx="7" fill="none" stroke="#c99f4a" stroke-opacity="0.45"/>
H
for dir in left right up down; do
  arrow "help_$dir"          28 20 "$dir" normal
  arrow "help_${dir}_active" 28 20 "$dir" active
  arrow "help_${dir}_off"    28 20 "$dir" disabled
done
for s in 0 1 2 3 4; do
  pic "help_symbol$s" 22 22 <<S
$(place_symbol "$s" 1 1 20)
S
done
mini_button() { # <name> <colour> <line1> [line2]
  local text
  if [ -n "${4:-}" ]; then
    text="<text x=\"22\" y=\"15\" text-anchor=\"middle\">$3</text><text x=\"22\" y=\"26\" text-anchor=\"middle\">$4</text>"
  else
    text="<text x=\"22\" y=\"21\" text-anchor=\"middle\">$3</text>"
  fi
  pic "$1" 44 32 <<B
<rect x="0.5" y="0.5" width="43" height="31" rx="7" fill="#120400"/>
<rect x="1.5" y="1.5" width="41" height="29" rx="6" fill="url(#goldEdge)"/>
<rect x="3" y="3" width="38" height="26" rx="5" fill="url(#$2)"/>
<rect x="5" y="4" width="34" height="10" rx="4" fill="url(#gloss)" opacity="0.8"/>
<g font-family="DejaVu Sans" font-weight="bold" font-size="9" fill="#ffffff" stroke="#101010" stroke-opacity="0.8" stroke-width="1.6" paint-order="stroke">$text</g>
B
}
mini_button help_betmax   amber BET MAX
mini_button help_betone   blue  BET ONE
mini_button help_spin     green SPIN
mini_button help_stopspin red   STOP SPIN
mini_value() { # <name> <label> <value>
  pic "$1" 72 18 <<V
<rect x="0.5" y="0.5" width="71" height="17" rx="4" fill="url(#wine)" stroke="url(#goldEdge)"/>
<text x="5" y="12.5" font-family="DejaVu Sans" font-weight="bold" font-size="8" fill="#ffd860">$2</text>
<rect x="38.5" y="2.5" width="31" height="13" rx="2" fill="url(#lcd)" stroke="#c99020" stroke-width="0.8"/>
<text x="67" y="12.5" text-anchor="end" font-family="DejaVu Sans" font-weight="bold" font-size="9" fill="#ffb830">$3</text>
V
}
mini_value help_spins  SPINS  5
mini_value help_win    WIN    20
mini_value help_bet    BET    3
mini_value help_credit CREDIT 1995
mini_value help_coin   COIN   0.25

# ------------------------------------------------------------------ splash --

{
  rays=""
  for a in $(seq 0 20 340); do
    rays+="<path d=\"M120 134 L108 -260 L132 -260 Z\" transform=\"rotate($a 120 134)\" fill=\"#ffd27a\" fill-opacity=\"0.07\"/>"
  done
  pic splash 240 320 <<S
<rect width="240" height="320" fill="url(#velvet)"/>
$rays
<rect width="240" height="320" fill="url(#damask)"/>
<circle cx="120" cy="236" r="26" fill="none" stroke="#000" stroke-opacity="0.45" stroke-width="7"/>
<circle cx="120" cy="236" r="26" fill="none" stroke="#f4cf5c" stroke-opacity="0.25" stroke-width="1"/>
<text x="120" y="290" text-anchor="middle" font-family="DejaVu Sans" font-weight="bold" font-size="9" letter-spacing="3" fill="#f4cf5c" fill-opacity="0.8">LOADING</text>
<rect x="40" y="308" width="160" height="1" fill="url(#goldFlat)" opacity="0.6"/>
S
}
pic splash_logo 200 84 <<S
<path d="M26 62 H174 L182 74 H18 Z" fill="url(#wine)" stroke="url(#goldEdge)" stroke-width="1.5"/>
<text x="100" y="72" text-anchor="middle" font-family="DejaVu Sans" font-weight="bold" font-size="8" letter-spacing="3" fill="#ffe6a0">CASINO SLOTS</text>
$(wordmark 100 52 34)
$(place_symbol 1 2 56 22)
$(place_symbol 4 176 56 22)
$(place_symbol 0 88 0 24)
S
# The comet that circles under the logo while the game loads.
{
  segs=""
  colours=(5a0a06 7a1a08 9a300a c04c10 e07018 f4a030 ffd060 fff0b0)
  for i in 0 1 2 3 4 5 6 7; do
    a0=$((i*30)); a1=$((a0+32))
    segs+="<path d=\"M30 4 A26 26 0 0 1 $(awk -v a=$((a1-a0)) 'BEGIN{printf "%.2f %.2f", 30+26*sin(a*3.14159/180), 30-26*cos(a*3.14159/180)}')\" transform=\"rotate($a0 30 30)\" fill=\"none\" stroke=\"#${colours[$i]}\" stroke-width=\"$((2 + i/2))\" stroke-linecap=\"round\"/>"
  done
  pic splash_streak 60 60 <<S
$segs
<circle cx="30" cy="4" r="4" fill="#fffbe8" transform="rotate(240 30 30)"/>
S
}

# ------------------------------------------------------- reels and big win --

# Reel faces: ivory drum face with a hairline between positions.
for s in -1 0 1 2 3 4; do
  case $s in
    -1) body='<path d="M31 16 l4 4 l-4 4 l-4 -4 z" fill="#e4d6b4"/>' ;;
    0)  body="$(place_symbol 0 13 1 36)<rect x=\"9\" y=\"26\" width=\"44\" height=\"11\" rx=\"2\" fill=\"url(#wine)\" stroke=\"#f4cf5c\" stroke-width=\"1\"/><text x=\"31\" y=\"35\" text-anchor=\"middle\" font-family=\"DejaVu Sans\" font-weight=\"bold\" font-size=\"9\" letter-spacing=\"1.5\" fill=\"#ffe070\">WILD</text>" ;;
    *)  body="$(place_symbol "$s" 13 2 36)" ;;
  esac
  pic "reel$s" 62 40 <<R
<rect width="62" height="40" fill="url(#reelFace)"/>
<rect y="0" width="62" height="1" fill="#cdbd98"/>
<rect y="39" width="62" height="1" fill="#cdbd98"/>
$body
R
done
for s in 0 1 2 3 4; do
  pic "small$s" 19 19 <<S
$(place_symbol "$s" 0 0 19)
S
done
sparkle() { # <points> <inner radius>
  local pts="" i n=$1 a r
  for ((i = 0; i < 2*n; i++)); do
    a=$(( i * 180 / n )); r=$(( i % 2 ? $2 : 20 ))
    pts+="$(awk -v a="$a" -v r="$r" 'BEGIN{printf "%.2f,%.2f ", 21+r*sin(a*3.14159/180), 21.5-r*cos(a*3.14159/180)}')"
  done
  echo "<polygon points=\"$pts\" fill=\"#fff3b0\" stroke=\"#f0a020\" stroke-width=\"1\" stroke-linejoin=\"round\"/>"
}
pic flash0 42 43 <<F
$(sparkle 4 4)
<circle cx="21" cy="21.5" r="4" fill="#ffffff"/>
F
pic flash1 42 43 <<F
$(sparkle 8 7)
<circle cx="21" cy="21.5" r="5" fill="#ffffff"/>
F
pic flash2 42 43 <<F
<circle cx="21" cy="21.5" r="14" fill="none" stroke="#ffd060" stroke-width="2" stroke-dasharray="3 4"/>
$(sparkle 4 3 | sed 's/#fff3b0/#ffffff/')
F

# ------------------------------------------------------------------ render --

for f in "$out"/svg/*.svg; do
  name=$(basename "$f" .svg)
  "${RSVG_CONVERT:-rsvg-convert}" --format png -o "$out/$name.png.tmp" "$f"
  mv -f "$out/$name.png.tmp" "$out/$name.png"
done
