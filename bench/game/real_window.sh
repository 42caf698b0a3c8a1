#!/usr/bin/env bash
# The game in the real window under a virtual X server: how long until the
# window is on screen, and the peak resident memory over a 100-spin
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

start=$(date +%s%N)
SALTRUN_HOME=$home "$program" >/dev/null 2>&1 &
game=$!
window=$(xdotool search --sync --onlyvisible --name '^Saltrun$' | head -1)
mapped=$(date +%s%N)
echo "window on screen after $(( (mapped - start) / 1000000 )) ms"

# Without a window manager the window starts without the focus.
xdotool windowfocus "$window"
sleep 2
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
