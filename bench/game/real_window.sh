#!/usr/bin/env bash
# The game in the real window under a virtual X server: how long until the
# window is on screen and until the main menu is fully shown, and the peak resident memory over a 100-spin
# auto-spin (menu -> NEW GAME -> SPINS 100 -> BET MAX). Needs Xvfb, xdotool
# and ImageMagick's import (for the closing screenshot).
#
#   bench/game/real_window.sh [build/release/bin/saltrun] [screenshot.png]
set -euo pipefail
program=${1:-build/release/bin/saltrun}
shot=${2:-}
display=:$((90 + RANDOM % 9))
home=$(mktemp -d)
Xvfb "$display" -screen 0 800x800x24 >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  [[ -n ${game:-} ]] && kill "$game" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
export DISPLAY=$display
sleep 1

ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
start=$(date +%s%N)
SALTRUN_HOME=$home "$program" >/dev/null 2>&1 &
game=$!
window=
until [[ -n $window ]]; do
  window=$(xdotool search --onlyvisible --name '^Saltrun$' 2>/dev/null | head -1 || true)
  sleep 0.005
done
echo "window on screen after $(ms_since "$start") ms"
# Without a window manager the window starts without the focus.
xdotool windowfocus "$window"
# The menu is up when the cream panel behind its buttons shows (window
# pixel 30, 560 at twice the design size); the splash is dark red there. The
# 16-bit frame widens to 24 bits by rounding or by repeating the top bits, so
# each channel may differ by one or two.
read -r wx wy < <(xdotool getwindowgeometry "$window" | awk '/Position/ {split($2, p, ","); print p[1], p[2]}')
until import -window root -crop "1x1+$((wx + 30))+$((wy + 560))" txt:- 2>/dev/null | grep -qE 'srgb\((22[89]|23[012]),(19[6-9]|200),(14[6-9]|150)\)'; do
  sleep 0.01
done
echo "main menu fully shown after $(ms_since "$start") ms"
sleep 1
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep "${3:-0.5}"; }
click 240 268 1.5   # NEW GAME
click 345 512       # SPINS: 1 -> 100
click 178 588       # BET MAX: 100 spins
# 100 spins of about 2.5 s each; sample the peak until the run is over.
for _ in $(seq 1 400); do
  sleep 1
  kill -0 "$game" 2>/dev/null || break
done
peak=$(awk '/VmHWM/ {print $2}' "/proc/$game/status")
echo "peak resident memory over the run: $(( peak / 1024 )) MB ($peak kB)"
if [[ -n $shot ]]; then
  import -window root "$shot"
fi
