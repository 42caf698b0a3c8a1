#!/usr/bin/env bash
# The game in the real window under a virtual X server: how long until the
# window is on screen and until the main menu is fully shown, and the peak
# resident memory over a 100-spin auto-spin (menu -> NEW GAME -> SPINS 100 ->
# BET MAX), read when the run has ended. Needs Xvfb, xdotool, xwd and
# ImageMagick.
#
#   bench/game/real_window.sh [build/release/bin/saltrun] [shots folder]
#
# With a shots folder it also keeps, cut to the window: real-window-splash.png
# (a frame of the splash), real-window-menu.png, real-window-spin.png (the
# reels turning in the run, STOP SPIN live), and after the run the window
# resized to 800 x 800 and 1280 x 800 (real-window-800x800.png,
# real-window-1280x800.png).
set -euo pipefail
program=${1:-build/release/bin/saltrun}
shots=${2:-}
display=:$((90 + RANDOM % 9))
home=$(mktemp -d)
Xvfb "$display" -screen 0 1400x1000x24 >/dev/null 2>&1 &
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
fail() { echo "real_window: $*" >&2; exit 1; }
start=$(date +%s%N)
SALTRUN_HOME=$home SALTRUN_DISPLAY=480x640 "$program" >/dev/null 2>&1 &
game=$!
window=
for _ in $(seq 1 2000); do
  window=$(xdotool search --onlyvisible --name '^Saltrun$' 2>/dev/null | head -1 || true)
  [[ -n $window ]] && break
  sleep 0.005
done
[[ -n $window ]] || fail "no window within 10 s"
echo "window on screen after $(ms_since "$start") ms"
# Without a window manager the window starts without the focus.
xdotool windowfocus "$window"
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  wx=$X wy=$Y ww=$WIDTH wh=$HEIGHT
}
geometry
# The screen pixel at window point (x, y), as r,g,b.
pixel() {
  import -window root -crop "1x1+$((wx + $1))+$((wy + $2))" txt:- 2>/dev/null |
    sed -nE 's/.*srgb\(([0-9]+),([0-9]+),([0-9]+)\).*/\1,\2,\3/p'
}
# Whether window point (x, y) has the colour r g b within the rounding of the
# 16-bit frame widened to 24 bits (one or two a channel).
is_colour() {
  local rgb
  rgb=$(pixel "$1" "$2")
  [[ -n $rgb ]] || return 1
  IFS=, read -r r g b <<<"$rgb"
  (( r - $3 <= 2 && $3 - r <= 2 && g - $4 <= 2 && $4 - g <= 2 && b - $5 <= 2 && $5 - b <= 2 ))
}
shoot() {
  [[ -n $shots ]] || return 0
  geometry
  import -window root -crop "${ww}x${wh}+${wx}+${wy}" +repage "$shots/$1"
}
# A frame of the splash once its fade-in is over: window frames are taken
# with xwd (quicker than import) until the gold of the logo's S, window
# pixel (60, 240), is at full brightness.
if [[ -n $shots ]]; then
  for n in $(seq 1 60); do
    xwd -silent -id "$window" >"$home/frame.xwd" 2>/dev/null || continue
    rgb=$(convert "$home/frame.xwd" -crop 1x1+60+240 txt:- 2>/dev/null |
          sed -nE 's/.*srgb\(([0-9]+),([0-9]+),([0-9]+)\).*/\1 \2 \3/p')
    read -r r g b <<<"${rgb:-0 0 0}"
    if (( r >= 179 && r <= 183 && g >= 148 && g <= 152 && b >= 113 && b <= 117 )); then
      convert "$home/frame.xwd" "$shots/real-window-splash.png"
      break
    fi
    (( n < 60 )) || echo "real_window: no frame of the whole splash" >&2
    sleep 0.02
  done
fi
# The menu is up when the cream panel behind its buttons shows (window pixel
# 30, 560 at twice the design size); the splash is dark red there.
menu=
for _ in $(seq 1 3000); do
  if is_colour 30 560 230 198 148; then menu=1; break; fi
  sleep 0.01
done
[[ -n $menu ]] || fail "the main menu did not come up"
echo "main menu fully shown after $(ms_since "$start") ms"
sleep 1
shoot real-window-menu.png
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep "${3:-0.5}"; }
click 240 268 1.5   # NEW GAME
is_colour 30 560 230 198 148 && fail "NEW GAME did not leave the menu"
click 345 512       # SPINS: 1 -> 100
click 178 588 1     # BET MAX: 100 spins
# STOP SPIN is red while the run lasts and grey when it has ended.
stop_live() { is_colour 280 588 206 20 8; }
stop_live || fail "BET MAX did not start a run (STOP SPIN is not live)"
sleep 2
shoot real-window-spin.png
# 100 spins of about 2.5 s each. A big win's falling pictures cover the
# buttons for a few seconds: the run is over when STOP SPIN has not been red
# for 15 s.
ended=
idle=0
for _ in $(seq 1 900); do
  sleep 1
  kill -0 "$game" 2>/dev/null || fail "the game ended during the run"
  if stop_live; then idle=0; else idle=$((idle + 1)); fi
  if (( idle >= 15 )); then ended=1; break; fi
done
[[ -n $ended ]] || fail "the run did not end within 900 s"
echo "run of 100 spins over after $(ms_since "$start") ms"
peak=$(awk '/VmHWM/ {print $2}' "/proc/$game/status")
echo "peak resident memory over the run: $(( peak / 1024 )) MB ($peak kB)"
if [[ -n $shots ]]; then
  xdotool windowmove "$window" 0 0
  for size in 800x800 1280x800; do
    xdotool windowsize "$window" "${size%x*}" "${size#*x}"
    sleep 3
    shoot "real-window-$size.png"
  done
fi
