#!/usr/bin/env bash
# Peak resident memory (VmHWM) of a program in the real window under a
# virtual X server, after it has run a few seconds.
# Usage: bench/window/peak_rss.sh [program] [seconds]   (default: saltrun-gallery, 4)
set -euo pipefail
cd "$(dirname "$0")/../.."
program="${1:-build/release/bin/saltrun-gallery}"
seconds="${2:-4}"
work=$(mktemp -d)
display=":$((90 + RANDOM % 400))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  # The program first, so that it never sees its display vanish.
  if [ -n "${pid:-}" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
DISPLAY="$display" SALTRUN_BACKEND=real SALTRUN_HOME="$work" SDL_AUDIODRIVER=dummy "$program" &
pid=$!
sleep "$seconds"
if ! kill -0 "$pid" 2>/dev/null; then
  echo "the program ended early" >&2
  exit 1
fi
peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
now=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
gl=$(grep -cE 'libGL|libLLVM|swrast|dri' "/proc/$pid/maps" || true)
echo "$(basename "$program"): peak resident $((peak / 1024)).$(((peak % 1024) * 10 / 1024)) MB, now $((now / 1024)) MB, GL mappings: $gl"
