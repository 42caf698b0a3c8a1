#!/bin/sh
# The two programs as an operator runs them: saltrun-server on free loopback
# ports, saltrun-probe logging in and downloading over each connection type
# through libTransport.so, then SIGTERM and a clean exit. Ends by itself.
# Parts are the largest the server allows and the package's name is long,
# so every part must still fit a packet.
set -u
bin="$1"
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/releases"
version=$("$bin/saltrun-server" --version) || { echo "--version failed"; exit 1; }
echo "$version" | grep -qx "saltrun-server [0-9][0-9.]*" || { echo "--version printed \"$version\""; exit 1; }
package="$work/releases/$(printf 's%.0s' $(seq 1 240))-40.cab"
head -c 100000 /dev/urandom > "$package"
"$bin/saltrun-server" --listen 127.0.0.1 --port 0 --tunnel-port 0 --releases "$work/releases" \
  --server-text "Probe me" --part-size 1728 2> "$work/log" &
server=$!
for _ in $(seq 1 100); do
  grep -q "listening on" "$work/log" && break
  sleep 0.05
done
port=$(sed -n 's/.*game port \([0-9]*\).*/\1/p' "$work/log")
tunnel=$(sed -n 's/.*tunnel port \([0-9]*\).*/\1/p' "$work/log")
[ -n "$port" ] && [ -n "$tunnel" ] || { echo "server did not start"; cat "$work/log"; exit 1; }
for type in 0 1 2; do
  # The simulated data link: a test machine need not have a default route.
  SALTRUN_BACKEND=headless timeout 60 "$bin/saltrun-probe" "127.0.0.1:$port" --tunnel-port "$tunnel" \
    --type "$type" --download "$work/got-$type" > "$work/probe-$type" 2>/dev/null
  status=$?
  [ "$status" = 0 ] || { echo "probe --type $type failed ($status)"; cat "$work/probe-$type" "$work/log"; exit 1; }
  grep -q "current build  40" "$work/probe-$type" || { echo "no login reply"; exit 1; }
  grep -q "server text: Probe me" "$work/probe-$type" || { echo "no server text"; exit 1; }
  cmp -s "$work/got-$type" "$package" || { echo "download $type differs"; exit 1; }
done
kill -TERM "$server"
for _ in $(seq 1 100); do
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
wait "$server"
status=$?
[ "$status" = 0 ] || { echo "server exit status $status after SIGTERM"; cat "$work/log"; exit 1; }
grep -q "stopped" "$work/log" || { echo "no clean stop"; exit 1; }
echo "server and probe: ok"
