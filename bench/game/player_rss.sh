#!/usr/bin/env bash
# Resident memory of the random player over a long headless run: samples
# VmRSS every 10 s and reports the peak, and the peaks of the first and the
# last ten minutes (flat when they agree), and the kernel's high-water mark
# (VmHWM) at the last sample.
# Usage: bench/game/player_rss.sh [minutes] [seed] [program]
#   (default: 60 minutes, seed 1, build/release/bin/game_player_test)
set -euo pipefail
cd "$(dirname "$0")/../.."
minutes="${1:-60}"
seed="${2:-1}"
program="${3:-build/release/bin/game_player_test}"
log="$(mktemp)"
SALTRUN_BACKEND=headless SALTRUN_SOURCE_DIR="$PWD" SALTRUN_PLAY_MINUTES="$minutes" SALTRUN_PLAY_SEED="$seed" \
  "$program" --gtest_filter='GamePlayerTest.RandomPlayerFindsNothing' >"$log" 2>&1 &
pid=$!
samples=()
start=$(date +%s)
while kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  [ -n "$rss" ] && samples+=("$(( $(date +%s) - start )) $rss")
  now=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  [ -n "$now" ] && hwm=$now
  sleep 10
done
wait "$pid" && status=0 || status=$?
total=$(( $(date +%s) - start ))
printf '%s\n' "${samples[@]}" | awk -v total="$total" '
  { t = $1; kb = $2; if (kb > peak) peak = kb
    if (t <= 600 && kb > first) first = kb
    if (t >= total - 600 && kb > last) last = kb }
  END { printf "samples %d over %d s: peak %.1f MB, first ten minutes %.1f MB, last ten minutes %.1f MB\n",
        NR, total, peak / 1024, first / 1024, last / 1024 }'
echo "high-water mark (VmHWM) at the last sample: ${hwm:-0} kB"
grep -E "random player|shortest|which fails|PASSED|FAILED" "$log" || true
rm -f "$log"
exit "$status"
