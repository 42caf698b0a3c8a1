#!/usr/bin/env bash
# Three saltrun-server instances with a Redis session store behind HAProxy,
# started by scripts/cluster on free loopback ports from the real packages
# and stopped at the end. saltrun-probe downloads a package through HAProxy
# (paced, so that the download is under way) while the cluster is broken in
# one way after another:
#   - the instance serving the download is killed with SIGKILL, for each
#     connection type: the player re-attaches to another instance and the
#     file is byte-identical (the probe fails on any part out of order or
#     delivered twice);
#   - Redis is restarted while the download runs;
#   - Redis, keeping its data, is restarted while the serving instance is
#     frozen, then that instance killed: the session survives;
#   - the same with a Redis that keeps nothing: the player is refused cleanly
#     and what it wrote is a true prefix of the file;
#   - Redis is down: logins are refused with the reason in the log, and work
#     again once it is back; an instance started then exits 2 with the reason;
# and saltrun-load puts players of every connection type through HAProxy.
#
#   cluster_test.sh <bin-dir> <source-dir>
set -u
bin="$1"
source="$2"
work=$(mktemp -d)
cluster="$source/scripts/cluster"
probes=()
cleanup() {
  for pid in "${probes[@]}"; do kill "$pid" 2>/dev/null; done
  "$cluster" down --dir "$work/c" 2>/dev/null
  "$cluster" down --dir "$work/p" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

mkdir "$work/releases"
package="$work/releases/saltrun-41.cab"
head -c 400000 /dev/urandom > "$package"

export SALTRUN_BACKEND=headless
# Starts a paced download in the background: $1 the cluster folder, $2 the
# connection type, $3 a name for its files, $4 ms between parts (8).
start_probe() {
  # shellcheck disable=SC1090
  . "$1/state"
  for log in "$1"/logs/server-*.log; do wc -l < "$log" > "$log.mark"; done
  "$bin/saltrun-probe" "127.0.0.1:$GAME_PORT" --tunnel-port "$TUNNEL_PORT" --type "$2" \
    --download "$work/$3.got" --pace "${4:-8}" > "$work/$3.out" 2> "$work/$3.err" &
  probe=$!
  probes+=("$probe")
}

# Waits until the probe has written `parts` parts (false after 20 s).
wait_parts() {
  for _ in $(seq 1 400); do
    done_parts=$(tr '\r' '\n' < "$work/$1.err" | sed -n 's/.*] \([0-9]*\)\/.*/\1/p' | tail -1)
    [ "${done_parts:-0}" -ge "$2" ] && return 0
    kill -0 "$probe" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# The instance that logged the probe's latest login or re-attach.
serving() {
  local newest="" newest_time="" letter log line
  for log in "$1"/logs/server-*.log; do
    letter=$(basename "$log" .log)
    letter=${letter#server-}
    line=$(tail -n "+$(($(cat "$log.mark") + 1))" "$log" | grep -E ": login,|re-attached" | tail -1)
    [ -n "$line" ] || continue
    if [ -z "$newest" ] || [[ "$line" > "$newest_time" ]]; then newest=$letter; newest_time=$line; fi
  done
  echo "$newest"
}

# Since the probe started: lines of every instance's log matching a pattern.
logged_since() {
  for log in "$1"/logs/server-*.log; do
    tail -n "+$(($(cat "$log.mark") + 1))" "$log"
  done | grep -c -E "$2"
}

finish_probe() {
  wait "$probe"
  status=$?
  if [ "$status" != 0 ]; then
    fail "$1: the probe ended with $status"
    tail -c 400 "$work/$1.err"
    echo
    return 1
  fi
  cmp -s "$work/$1.got" "$package" || { fail "$1: the file differs"; return 1; }
  return 0
}

"$cluster" up --dir "$work/c" --bin "$bin" --releases "$work/releases" --instances 3 --detach > "$work/up" 2>&1 ||
  { cat "$work/up" "$work/c"/logs/* 2>/dev/null; exit 1; }

# The serving instance killed mid-download, over each connection type.
for type in 0 1 2; do
  name="kill-type$type"
  start_probe "$work/c" "$type" "$name"
  wait_parts "$name" 40 || fail "$name: the download did not start"
  victim=$(serving "$work/c")
  [ -n "$victim" ] || { fail "$name: no instance logged the login"; continue; }
  "$cluster" kill-instance "$victim" --dir "$work/c"
  if finish_probe "$name"; then
    [ "$(logged_since "$work/c" "re-attached")" -ge 1 ] || fail "$name: no instance logged a re-attach"
    [ "$(logged_since "$work/c" "unknown session")" = 0 ] || fail "$name: a re-attach was refused"
  fi
  "$cluster" start-instance "$victim" --dir "$work/c" > /dev/null || fail "cannot restart instance $victim"
  sleep 1.5  # HAProxy's health check takes it back
done

# Redis restarted while the download runs: the serving instance reconnects
# and writes the session again; a re-attach after that finds it.
name=redis-restart
start_probe "$work/c" 0 "$name" 20  # slower: a restart of Redis may take seconds here
wait_parts "$name" 40 || fail "$name: the download did not start"
"$cluster" stop-redis --dir "$work/c"
sleep 0.3
"$cluster" start-redis --dir "$work/c" || fail "$name: redis-server did not start again"
wait_parts "$name" $((done_parts + 20)) || fail "$name: the download stalled after the restart"
victim=$(serving "$work/c")
for _ in $(seq 1 100); do  # the instance's back-off, at most a second
  grep -q "reachable again" "$work/c/logs/server-$victim.log" && break
  sleep 0.05
done
"$cluster" kill-instance "$victim" --dir "$work/c"
finish_probe "$name"
[ "$(logged_since "$work/c" "session store lost")" -ge 1 ] || fail "$name: the lost store was not logged"
[ "$(logged_since "$work/c" "reachable again")" -ge 1 ] || fail "$name: the store's return was not logged"
"$cluster" start-instance "$victim" --dir "$work/c" > /dev/null
sleep 1.5

# Redis down: new logins are refused with the reason, then served again.
"$cluster" stop-redis --dir "$work/c"
"$bin/saltrun-probe" "127.0.0.1:$GAME_PORT" > "$work/refused.out" 2>&1 && fail "a login succeeded without Redis"
grep -q "login refused, no session store: Redis at" "$work/c"/logs/server-*.log || fail "the refused login's reason was not logged"

# An instance started while Redis is down exits 2 and says why.
"$bin/saltrun-server" --listen 127.0.0.1 --port 0 --tunnel-port 0 --releases "$work/releases" \
  --session-store "redis://127.0.0.1:$REDIS_PORT" > /dev/null 2> "$work/no-redis.log"
status=$?
[ "$status" = 2 ] || fail "an instance without Redis exited with $status, not 2"
grep -q "cannot reach the session store: Redis at 127.0.0.1:$REDIS_PORT: Connection refused" "$work/no-redis.log" ||
  { fail "an instance without Redis did not say why"; cat "$work/no-redis.log"; }

"$cluster" start-redis --dir "$work/c" || fail "redis-server did not start again"
sleep 0.5  # the instances' back-off
"$bin/saltrun-probe" "127.0.0.1:$GAME_PORT" > "$work/back.out" 2>&1 || fail "no login once Redis was back"

# saltrun-load through HAProxy over every connection type: every player logs
# in, downloads its parts and is held idle to the end, without an error.
"$bin/saltrun-load" "127.0.0.1:$GAME_PORT" --tunnel-port "$TUNNEL_PORT" -n 60 --mix 60,20,20 --parts 5 \
  --duration 4 --keep-alive 1 > "$work/load.out" 2>&1 || fail "saltrun-load reported errors"
grep -q "^held idle *60 at the end" "$work/load.out" && grep -q "^logins *60 " "$work/load.out" ||
  { fail "saltrun-load did not hold every player"; cat "$work/load.out"; }
"$cluster" down --dir "$work/c"

# Redis restarted while the serving instance is frozen, then that instance
# killed, so that only what Redis kept can carry the session: with its
# append-only file the download resumes on the other instance; without, the
# re-attach is refused cleanly and the file holds only true parts.
for persist in 1 0; do
  name=persist$persist
  options=()
  [ "$persist" = 1 ] && options=(--persist)
  "$cluster" up --dir "$work/p" --bin "$bin" --releases "$work/releases" --instances 2 --detach "${options[@]}" \
    > "$work/up" 2>&1 || { cat "$work/up"; exit 1; }
  start_probe "$work/p" 0 "$name"
  wait_parts "$name" 40 || fail "$name: the download did not start"
  victim=$(serving "$work/p")
  # shellcheck disable=SC1090
  . "$work/p/state"
  pid="PID_$victim"
  kill -STOP "${!pid}"
  "$cluster" stop-redis --dir "$work/p"
  "$cluster" start-redis --dir "$work/p" || fail "$name: redis-server did not start again"
  "$cluster" kill-instance "$victim" --dir "$work/p"
  if [ "$persist" = 1 ]; then
    finish_probe "$name" && { [ "$(logged_since "$work/p" "re-attached")" -ge 1 ] || fail "$name: no re-attach"; }
  else
    wait "$probe" && fail "$name: the download went on with a session Redis had lost"
    grep -q "error 11" "$work/$name.err" || fail "$name: the player was not told the connection was given up"
    size=$(stat -c %s "$work/$name.got")
    [ "$size" -gt 0 ] && cmp -s -n "$size" "$work/$name.got" "$package" || fail "$name: a wrong part was written"
    [ "$(logged_since "$work/p" "unknown session refused")" -ge 1 ] || fail "$name: the lost session was not refused"
  fi
  "$cluster" down --dir "$work/p"
  rm -rf "$work/p"
done

[ "$failed" = 0 ] && echo "cluster: ok"
exit "$failed"
