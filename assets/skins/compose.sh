#!/usr/bin/env bash
# shellcheck disable=SC2016  # the dollar signs in the statistics mock-up are money, not expansions
# Rough screen mock-ups for reviewing the artwork without building the game:
# places each entry's picture at its manifest position and writes captions
# with a stand-in face (the real captions come from the font strips).
#
#   compose.sh <pictures-dir> <output-dir>
#
# Writes <output-dir>/<screen>.png for the game, menu, options, statistics,
# help, message box, splash and big-win screens.
set -euo pipefail
pictures=$(cd "${1:?usage: compose.sh <pictures-dir> <output-dir>}" && pwd)
out=${2:?usage: compose.sh <pictures-dir> <output-dir>}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out/pictures"
# The renderer loads images only from beside the SVG, so the pictures come along.
cp "$pictures"/*.png "$out/pictures/"
pictures=$(cd "$out/pictures" && pwd)

# Every entry of the four manifests: name -> "picture x y".
declare -A where
for m in "$here"/manifest*.txt; do
  while read -r keyword name picture x y _; do
    [ "$keyword" = entry ] || continue
    where["$(basename "$m" .txt):$name"]="$picture $x $y"
  done < <(sed 's/#.*//' "$m")
done

# item <manifest> <name> [caption size colour anchor]: anchor is tl (top
# left), c (centred) or tc (top centre).
item() {
  local placed=${where["$1:$2"]:?unknown entry $1:$2} picture x y w h
  read -r picture x y <<<"$placed"
  read -r w h < <(file "$pictures/$picture" | sed -E 's/.*, ([0-9]+) x ([0-9]+),.*/\1 \2/')
  printf '<image href="%s" x="%s" y="%s" width="%s" height="%s"/>\n' "$pictures/$picture" "$x" "$y" "$w" "$h"
  if [ -n "${3:-}" ]; then
    local size=${4:-12} colour=${5:-#ffe080} anchor=${6:-tl} tx ty ta=start
    case $anchor in
      tl) tx=$x; ty=$((y + size * 9 / 10)) ;;
      c)  tx=$((x + w/2)); ty=$((y + h/2 + size*7/20)); ta=middle ;;
      tc) tx=$((x + w/2)); ty=$((y + size * 9 / 10)); ta=middle ;;
    esac
    printf '<text x="%s" y="%s" text-anchor="%s" font-family="Liberation Sans" font-weight="bold" font-size="%s" fill="%s" stroke="#000" stroke-width="0.6" paint-order="stroke">%s</text>\n' \
      "$tx" "$ty" "$ta" "$size" "$colour" "$3"
  fi
}
screen() { # <name> <body...>
  { echo '<svg xmlns="http://www.w3.org/2000/svg" width="240" height="320">'; cat; echo '</svg>'; } > "$out/$1.svg"
  rsvg-convert -o "$out/$1.png" "$out/$1.svg"
}

M=manifest102
{
  item $M wndGameStandalone
  item $M wndGameStandaloneTopLine; item $M wndGameStandaloneBottomLine
  item $M wndGameStandaloneBack BACK 12 "#e0e4ea"; item $M wndGameStandaloneOptions OPTIONS 12 "#e0e4ea"
  item $M wndGameStandaloneOneBet "BET ONE" 11 "#fff" c; item $M wndGameStandaloneMaxBet "BET MAX" 11 "#ffe040" c
  item $M wndGameStandaloneStopSpinDisable "STOP" 11 "#bbb" c; item $M wndGameStandaloneSpin SPIN 13 "#fff" c
  for n in CoinArrowLeft CoinArrowRight SpinArrowLeft SpinArrowRight FrameArrowLeft FrameArrowRight; do item $M "wndGameStandalone$n"; done
  item $M Win WIN 10; item $M Bet BET 10; item $M Credit CREDIT 10; item $M Coin COIN 10; item $M Spins SPINS 10
  item $M wndGameStandaloneWinText " 20" 12 "#ffc030" c; item $M wndGameStandaloneBetText " 3" 12 "#ffc030" c
  item $M wndGameStandaloneCreditText " 1995" 12 "#ffc030" c; item $M wndGameStandaloneCoinValueText " 0.25" 12 "#ffc030" c
  item $M wndGameStandaloneSpinNumberText " 1" 12 "#ffc030" c
  for r in 1 2 3; do item $M "wndGameStandaloneFrame$r"; done
  for s in $(seq 1 22); do item $M "wndGameWinSym$s"; done
  for a in 1 2 3 4 5; do item $M "Any$a" ANY 9 "#ffffff"; done
  item $M GBWinTable3 3 9 "#ffffff"; item $M InAnyPosition
  pays=(1000 2500 4000 200 500 1000 100 200 300 50 100 150 20 40 60 10 20 30 2 4 6 5 15 20 2 4 6)
  for k in $(seq 0 26); do
    printf '<text x="%s" y="%s" text-anchor="middle" font-family="Liberation Sans" font-weight="bold" font-size="9" fill="#ffe860">%s</text>\n' \
      $((110 + (k%3)*42 + 22)) $((21 + (k/3)*13 + 10)) "${pays[$k]}"
  done
  # Reels at rest: rows p+1 (half), p, p-1 (half) of each window.
  for reel in 0 1 2; do
    x=$((22 + 67*reel)); syms=("4 1 3" "0 2 -1" "2 4 1")
    read -r a b c <<<"${syms[$reel]}"
    printf '<svg x="%s" y="143" width="62" height="80"><image href="%s" x="0" y="-20" width="62" height="40"/><image href="%s" x="0" y="20" width="62" height="40"/><image href="%s" x="0" y="60" width="62" height="40"/></svg>\n' \
      "$x" "$pictures/reel$a.png" "$pictures/reel$b.png" "$pictures/reel$c.png"
    printf '<image href="%s" x="%s" y="143" width="62" height="80" style="mix-blend-mode:multiply"/>\n' "$pictures/reel_gradient.png" "$x"
  done
} | screen game

{
  item $M GameBackground; item $M wndMainMenuTitle "MAIN MENU" 20 "#ffd84a" c
  item $M wndMainMenuResume RESUME 15 "#aaa" c; item $M wndMainMenuStandalone "NEW GAME" 15 "#ffd040" c
  item $M wndMainMenuStatistics STATISTICS 15 "#ffd040" c; item $M wndMainMenuOptions OPTIONS 15 "#ffd040" c
  item $M wndMainMenuHelp HELP 15 "#ffd040" c; item $M wndMainMenuExit EXIT 15 "#ffd040" c
} | screen menu

{
  item $M GameBackground; item $M wndOptionsTitle OPTIONS 20 "#ffd84a" c
  item $M wndOptionsSoundCheckbox; item $M wndOptionsSound SOUND 10 "#eee" tc
  for n in 1 2 3; do item $M "wndOptionsSoundVolumeNote$n"; done
  item $M wndOptionsMusicCheckbox; item $M wndOptionsMusicDiskActive; item $M wndOptionsMusic MUSIC 10 "#eee" tc
  item $M musControl1
  item $M wndOptionsSoundVolumeBackground; item $M wndOptionsSoundVolumeMinus; item $M wndOptionsSoundVolumePlus
  printf '<image href="%s" x="%s" y="190" width="14" height="22"/>\n' "$pictures/volume_thumb.png" $((36 + 6*154/8))
  item $M wndOptionsUpdate "CHECK UPDATES" 16 "#ffd040"; item $M wndOptionsDone BACK 12 "#e0e4ea"
} | screen options

{
  item $M GameBackground; item $M wndStatisticsTitle STATISTICS 20 "#ffd84a" c
  item $M wndStatisticsBalance BALANCE 15 "#ffd040"; item $M wndStatisticsBalanceText '$512.50' 11 "#ffd020" c
  item $M wndStatisticsSpins SPINS 15 "#ffd040"; item $M wndStatisticsSpinsText 42 11 "#ffd020" c
  item $M wndStatisticsHighWin HIGHEST 15 "#ffd040"; item $M wndStatisticsHighestWinText '$50.00' 11 "#ffd020" c
  item $M wndStatisticsAverageWin AVERAGE 15 "#ffd040"; item $M wndStatisticsAverageWinText '$1.19' 11 "#ffd020" c
  item $M wndStatisticsBack BACK 12 "#e0e4ea"; item $M wndStatisticsReset RESET 12 "#e0e4ea"
} | screen statistics

{
  item $M GameBackground; item $M wndHelpTitle HELP 20 "#ffd84a" c; item $M wndHelpBox
  printf '<text x="30" y="116" font-family="Liberation Sans" font-weight="bold" font-size="14">Game rules</text>\n'
  printf '<text x="30" y="134" font-family="Liberation Sans" font-size="11">Line up three symbols on the pay</text>\n'
  printf '<text x="30" y="148" font-family="Liberation Sans" font-size="11">line. The wild pays on its own.</text>\n'
  for s in 0 1 2 3 4; do printf '<image href="%s" x="%s" y="160" width="22" height="22"/>\n' "$pictures/help_symbol$s.png" $((34 + s*36)); done
  printf '<image href="%s" x="30" y="194" width="44" height="32"/><image href="%s" x="80" y="194" width="44" height="32"/><image href="%s" x="130" y="194" width="44" height="32"/>\n' \
    "$pictures/help_betmax.png" "$pictures/help_spin.png" "$pictures/help_stopspin.png"
  printf '<image href="%s" x="30" y="234" width="72" height="18"/><image href="%s" x="110" y="234" width="72" height="18"/>\n' \
    "$pictures/help_credit.png" "$pictures/help_coin.png"
  item $M wndHelpBack BACK 12 "#e0e4ea"
  item $M wndHelpScrollLeftDisabled; item $M wndHelpScrollRight; item $M wndHelpScrollUpDisabled; item $M wndHelpScrollDownActive
} | screen help

{
  sed '1d;$d' "$out/game.svg"
  echo '<rect width="240" height="320" fill="#000" fill-opacity="0.45"/>'
  item $M wndMessagebox
  printf '<text x="120" y="150" text-anchor="middle" font-family="Liberation Sans" font-weight="bold" font-size="12" fill="#fff">Would you like to play</text><text x="120" y="165" text-anchor="middle" font-family="Liberation Sans" font-weight="bold" font-size="12" fill="#fff">another game?</text>\n'
  item $M wndMessageboxButtonYes YES 13 "#fff"; item $M wndMessageboxButtonNo NO 13 "#fff"
  item $M wndConnectionProgressRed2
} | screen messagebox

{
  item manifest101 wndSplash; item manifest101 wndSplashlogo
  printf '<g transform="rotate(120 120 236)">'; item manifest101 wndSplashProgressStreel; printf '</g>'
} | screen splash

{
  item $M WinBackground
  for p in "0 30 20" "1 90 60" "2 150 30" "3 200 90" "4 60 120" "0 170 140" "4 110 100"; do
    read -r s x y <<<"$p"; printf '<image href="%s" x="%s" y="%s" width="19" height="19"/>\n' "$pictures/small$s.png" "$x" "$y"
  done
  printf '<image href="%s" x="120" y="60" width="42" height="43"/><image href="%s" x="20" y="80" width="42" height="43"/>\n' "$pictures/flash1.png" "$pictures/flash0.png"
} | screen bigwin
