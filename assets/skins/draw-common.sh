# Shared pieces of every picture: the SVG frame, the palette (gradients) and
# the reel symbols. Sourced by draw.sh; nothing here writes files.

# The palette. Every picture carries the same <defs>, so any shape may use any
# of these fills by id.
palette() {
cat <<'DEFS'
<defs>
 <linearGradient id="gold" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#fff6c8"/><stop offset="0.35" stop-color="#f4cf5c"/>
  <stop offset="0.65" stop-color="#c98f1f"/><stop offset="1" stop-color="#7a4908"/>
 </linearGradient>
 <linearGradient id="goldEdge" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#fff0a8"/><stop offset="0.5" stop-color="#d9a032"/>
  <stop offset="1" stop-color="#6e4006"/>
 </linearGradient>
 <linearGradient id="goldFlat" x1="0" y1="0" x2="1" y2="0">
  <stop offset="0" stop-color="#7a4908"/><stop offset="0.2" stop-color="#f4cf5c"/>
  <stop offset="0.5" stop-color="#fff6c8"/><stop offset="0.8" stop-color="#f4cf5c"/>
  <stop offset="1" stop-color="#7a4908"/>
 </linearGradient>
 <linearGradient id="chrome" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#ffffff"/><stop offset="0.45" stop-color="#c9d0da"/>
  <stop offset="0.55" stop-color="#7d8593"/><stop offset="1" stop-color="#e4e8ee"/>
 </linearGradient>
 <radialGradient id="velvet" cx="0.5" cy="0.42" r="0.75">
  <stop offset="0" stop-color="#7a1224"/><stop offset="0.55" stop-color="#3c0610"/>
  <stop offset="1" stop-color="#160106"/>
 </radialGradient>
 <pattern id="damask" width="16" height="16" patternUnits="userSpaceOnUse">
  <path d="M8 1 L15 8 L8 15 L1 8 Z" fill="none" stroke="#ffd27a" stroke-opacity="0.07" stroke-width="1"/>
  <circle cx="8" cy="8" r="1.2" fill="#ffd27a" fill-opacity="0.08"/>
 </pattern>
 <linearGradient id="panel" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#1e0408"/><stop offset="1" stop-color="#0c0103"/>
 </linearGradient>
 <linearGradient id="ivory" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#fffaf0"/><stop offset="1" stop-color="#efe0bc"/>
 </linearGradient>
 <linearGradient id="lcd" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#000000"/><stop offset="1" stop-color="#1f1410"/>
 </linearGradient>
 <linearGradient id="gloss" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#ffffff" stop-opacity="0.75"/>
  <stop offset="1" stop-color="#ffffff" stop-opacity="0.05"/>
 </linearGradient>
 <linearGradient id="reelFace" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#f3ecda"/><stop offset="0.5" stop-color="#fffdf6"/>
  <stop offset="1" stop-color="#efe6d0"/>
 </linearGradient>
 <linearGradient id="red" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#ff7a66"/><stop offset="0.5" stop-color="#d8160e"/><stop offset="1" stop-color="#6a0504"/>
 </linearGradient>
 <linearGradient id="redDown" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#5a0403"/><stop offset="0.6" stop-color="#a80f0a"/><stop offset="1" stop-color="#e0402e"/>
 </linearGradient>
 <linearGradient id="green" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#8cf27a"/><stop offset="0.5" stop-color="#1fa02c"/><stop offset="1" stop-color="#0a4a10"/>
 </linearGradient>
 <linearGradient id="greenDown" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#0a420e"/><stop offset="0.6" stop-color="#178a22"/><stop offset="1" stop-color="#52d050"/>
 </linearGradient>
 <linearGradient id="blue" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#7cc4ff"/><stop offset="0.5" stop-color="#1462cc"/><stop offset="1" stop-color="#072a62"/>
 </linearGradient>
 <linearGradient id="blueDown" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#062656"/><stop offset="0.6" stop-color="#1050a8"/><stop offset="1" stop-color="#4aa0f0"/>
 </linearGradient>
 <linearGradient id="amber" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#ffe07a"/><stop offset="0.5" stop-color="#f08a0c"/><stop offset="1" stop-color="#7a3a02"/>
 </linearGradient>
 <linearGradient id="amberDown" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#6a3202"/><stop offset="0.6" stop-color="#d07008"/><stop offset="1" stop-color="#ffc040"/>
 </linearGradient>
 <linearGradient id="grey" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#9a9a9a"/><stop offset="0.5" stop-color="#5e5e5e"/><stop offset="1" stop-color="#2e2e2e"/>
 </linearGradient>
 <linearGradient id="wine" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#a02030"/><stop offset="0.5" stop-color="#5a0a16"/><stop offset="1" stop-color="#2a0308"/>
 </linearGradient>
 <linearGradient id="wineDown" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#240207"/><stop offset="0.6" stop-color="#4a0812"/><stop offset="1" stop-color="#8a1a28"/>
 </linearGradient>
 <radialGradient id="cherry" cx="0.35" cy="0.3" r="0.7">
  <stop offset="0" stop-color="#ffb0a0"/><stop offset="0.25" stop-color="#f02020"/><stop offset="1" stop-color="#5a0000"/>
 </radialGradient>
 <radialGradient id="wildGem" cx="0.4" cy="0.3" r="0.75">
  <stop offset="0" stop-color="#f6e8ff"/><stop offset="0.3" stop-color="#b04cff"/>
  <stop offset="0.75" stop-color="#5a10b0"/><stop offset="1" stop-color="#26044e"/>
 </radialGradient>
 <linearGradient id="sevenRed" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#ff6a5a"/><stop offset="0.45" stop-color="#e01010"/><stop offset="1" stop-color="#7a0000"/>
 </linearGradient>
 <linearGradient id="barBlack" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#4a4a56"/><stop offset="0.5" stop-color="#101014"/><stop offset="1" stop-color="#2a2a30"/>
 </linearGradient>
 <radialGradient id="vinyl" cx="0.5" cy="0.5" r="0.5">
  <stop offset="0" stop-color="#2a2a2a"/><stop offset="0.9" stop-color="#0c0c0c"/><stop offset="1" stop-color="#3a3a3a"/>
 </radialGradient>
 <radialGradient id="burst" cx="0.5" cy="0.32" r="0.8">
  <stop offset="0" stop-color="#ffe9a0"/><stop offset="0.18" stop-color="#e0801a"/>
  <stop offset="0.5" stop-color="#6a0a3a"/><stop offset="1" stop-color="#14021a"/>
 </radialGradient>
</defs>
DEFS
}

# svg_begin <width> <height>: the opening of one picture, palette included.
svg_begin() {
  printf '<svg xmlns="http://www.w3.org/2000/svg" width="%s" height="%s" viewBox="0 0 %s %s">\n' "$1" "$2" "$1" "$2"
  palette
}
svg_end() { printf '</svg>\n'; }

# The reel symbols, each drawn in a 100 x 100 box. place_symbol <symbol> <x> <y>
# <size> puts one into the current picture. Ranked from the humblest (1, the
# cherries) to the richest (4, the seven); 0 is the wild, a violet star gem.
symbol_body() {
  case "$1" in
    1) cat <<'S'
<path d="M36 54 C40 34 50 18 66 10" fill="none" stroke="#2c5a10" stroke-width="6" stroke-linecap="round"/>
<path d="M66 56 C66 38 66 24 66 10" fill="none" stroke="#2c5a10" stroke-width="6" stroke-linecap="round"/>
<path d="M66 10 C78 2 94 6 96 18 C84 24 72 20 66 10 Z" fill="#3cb030" stroke="#143c08" stroke-width="3"/>
<circle cx="32" cy="70" r="24" fill="url(#cherry)" stroke="#3a0000" stroke-width="4"/>
<circle cx="68" cy="74" r="22" fill="url(#cherry)" stroke="#3a0000" stroke-width="4"/>
<ellipse cx="24" cy="61" rx="7" ry="5" fill="#ffffff" fill-opacity="0.8"/>
<ellipse cx="61" cy="66" rx="6" ry="4" fill="#ffffff" fill-opacity="0.8"/>
S
    ;;
    2) cat <<'S'
<circle cx="50" cy="10" r="7" fill="none" stroke="#7a4908" stroke-width="5"/>
<path d="M50 14 C28 14 24 36 24 54 L14 78 Q50 90 86 78 L76 54 C76 36 72 14 50 14 Z" fill="url(#gold)" stroke="#5a3202" stroke-width="4" stroke-linejoin="round"/>
<path d="M17 76 Q50 86 83 76" fill="none" stroke="#fff3b0" stroke-width="3"/>
<path d="M36 26 C32 36 32 48 31 60" fill="none" stroke="#ffffff" stroke-opacity="0.85" stroke-width="6" stroke-linecap="round"/>
<circle cx="50" cy="89" r="9" fill="url(#gold)" stroke="#5a3202" stroke-width="4"/>
S
    ;;
    3) cat <<'S'
<rect x="3" y="20" width="94" height="60" rx="9" fill="url(#barBlack)" stroke="#f4cf5c" stroke-width="6"/>
<rect x="3" y="20" width="94" height="60" rx="9" fill="none" stroke="#2a1800" stroke-width="1.5"/>
<text x="50" y="65" text-anchor="middle" font-family="DejaVu Sans" font-weight="bold" font-size="38" letter-spacing="-1" fill="#ffffff" stroke="#fff4cc" stroke-width="1.5">BAR</text>
<rect x="10" y="25" width="80" height="10" rx="4" fill="#ffffff" fill-opacity="0.22"/>
S
    ;;
    4) cat <<'S'
<path d="M14 8 H88 V26 Q62 52 54 94 H28 Q34 56 62 28 H14 Z" fill="url(#sevenRed)" stroke="#f6d060" stroke-width="6" stroke-linejoin="round"/>
<path d="M14 8 H88 V26 Q62 52 54 94 H28 Q34 56 62 28 H14 Z" fill="none" stroke="#3a0000" stroke-width="2" stroke-linejoin="round"/>
<path d="M20 13 H82" stroke="#ffffff" stroke-opacity="0.7" stroke-width="4" stroke-linecap="round"/>
S
    ;;
    0) cat <<'S'
<path d="M50 2 L62 34 L96 36 L69 57 L79 92 L50 72 L21 92 L31 57 L4 36 L38 34 Z" fill="url(#wildGem)" stroke="#ffe070" stroke-width="5" stroke-linejoin="round"/>
<path d="M50 2 L62 34 L96 36 L69 57 L79 92 L50 72 L21 92 L31 57 L4 36 L38 34 Z" fill="none" stroke="#1e0040" stroke-width="1.5" stroke-linejoin="round"/>
<path d="M50 14 L57 36 L50 60 L43 36 Z" fill="#ffffff" fill-opacity="0.45"/>
S
    ;;
  esac
}
place_symbol() {
  printf '<svg x="%s" y="%s" width="%s" height="%s" viewBox="0 0 100 100">\n' "$2" "$3" "$4" "$4"
  symbol_body "$1"
  printf '</svg>\n'
}
