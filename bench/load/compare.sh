#!/usr/bin/env bash
# saltrun-load against the configurations of docs/scaling.md, side by side in
# one run, all on loopback:
#   1. one instance, memory store, PLAYERS_ONE players held idle;
#   2. one instance, memory store, PLAYERS players;
#   3. two instances with Redis behind HAProxy, PLAYERS players through HAProxy;
#   4. the same players straight to one of those instances (no HAProxy).
#
#   bench/load/compare.sh [BIN-DIR]     (default build/release/bin)
# Environment: PLAYERS_ONE (10000), PLAYERS (4000), RATE (0: as fast as they
# connect), DURATION seconds per run (20), PARTS per player (10), MIX (80,10,10).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="${1:-$root/build/release/bin}"
players_one="${PLAYERS_ONE:-10000}"
players="${PLAYERS:-4000}"
rate="${RATE:-0}"
duration="${DURATION:-20}"
parts="${PARTS:-10}"
mix="${MIX:-80,10,10}"
work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  "$root/scripts/cluster" down --dir "$work/cluster" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/releases"
head -c 1000000 /dev/urandom > "$work/releases/saltrun-41.cab"

load() {  # <port> <tunnel port> <players> <pids...>
  local port="$1" tunnel="$2" count="$3"
  shift 3
  local pids=()
  for pid in "$@"; do pids+=(--pid "$pid"); done
  "$bin/saltrun-load" "127.0.0.1:$port" --tunnel-port "$tunnel" -n "$count" --rate "$rate" --duration "$duration" \
    --parts "$parts" --mix "$mix" --keep-alive 5 "${pids[@]}" || true
}

one_instance() {  # <players>
  "$bin/saltrun-server" --listen 127.0.0.1 --port 0 --tunnel-port 0 --releases "$work/releases" \
    --max-connections 20000 2> "$work/one.log" &
  server=$!
  for _ in $(seq 1 100); do grep -q "listening on" "$work/one.log" && break; sleep 0.05; done
  local port tunnel
  port=$(sed -n 's/.*game port \([0-9]*\).*/\1/p' "$work/one.log")
  tunnel=$(sed -n 's/.*tunnel port \([0-9]*\).*/\1/p' "$work/one.log")
  load "$port" "$tunnel" "$1" "$server"
  kill "$server"
  wait "$server" 2>/dev/null || true
  server=""
}

echo "== one instance, memory store, $players_one players"
one_instance "$players_one"
echo
echo "== one instance, memory store, $players players"
one_instance "$players"
echo
"$root/scripts/cluster" up --dir "$work/cluster" --bin "$bin" --releases "$work/releases" --instances 2 --detach \
  -- --max-connections 20000 > /dev/null
# shellcheck disable=SC1090
. "$work/cluster/state"
echo "== two instances, Redis, through HAProxy, $players players (pids: a, b, HAProxy, Redis)"
load "$GAME_PORT" "$TUNNEL_PORT" "$players" "$PID_a" "$PID_b" "$HAPROXY_PID" "$REDIS_PID"
echo
echo "== the same instances, Redis, straight to instance a, $players players"
load "$GAME_a" "$TUNNEL_a" "$players" "$PID_a" "$REDIS_PID"
