#!/bin/sh
# The server's service files against the program itself: every option of
# the usage text and every configuration key is in the manual page, the
# example settings are every key the program knows and start it, and the
# systemd unit passes systemd-analyze verify (skipped, code 77, without it).
#
#   service_test.sh <bin-dir> <unit> <example-conf> <man-page>
set -u
bin="$1"
unit="$2"
conf="$3"
page="$4"
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
failed=0

usage=$("$bin/saltrun-server" --help)
options=$(printf '%s\n' "$usage" | grep -o -- '--[a-z][a-z-]*' | sort -u)
keys=$(printf '%s\n' "$usage" | sed '1,/^Config file keys/d' | tr ',' '\n' | tr -d ' ' | grep . | sort -u)
[ -n "$options" ] && [ -n "$keys" ] || { echo "cannot read the usage text"; exit 1; }
for option in $options; do
  escaped=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
  grep -q -- "$escaped" "$page" || { echo "man page lacks the option $option"; failed=1; }
done
for key in $keys; do
  grep -q "^\.BR $key\b" "$page" || { echo "man page lacks the key $key"; failed=1; }
  grep -q "^$key =" "$conf" || { echo "example settings lack the key $key"; failed=1; }
  option=--$(printf '%s' "$key" | tr _ -)
  printf '%s\n' "$options" | grep -qx -- "$option" || { echo "key $key has no option $option"; failed=1; }
done
for key in $(sed -n 's/^\([a-z_]*\) =.*/\1/p' "$conf"); do
  printf '%s\n' "$keys" | grep -qx "$key" || { echo "example settings name an unknown key $key"; failed=1; }
done

# The example settings start the server (ports and folder moved to loopback
# and a temporary folder by the command line, which wins).
mkdir "$work/releases"
"$bin/saltrun-server" --config "$conf" --listen 127.0.0.1 --port 0 --tunnel-port 0 \
  --releases "$work/releases" 2> "$work/log" &
server=$!
for _ in $(seq 1 100); do
  grep -q "listening on" "$work/log" && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
grep -q "listening on" "$work/log" || { echo "the example settings do not start the server:"; cat "$work/log"; failed=1; }
kill -TERM "$server" 2>/dev/null
wait "$server" 2>/dev/null
server=

if ! command -v systemd-analyze >/dev/null; then
  [ $failed = 0 ] && { echo "skipped: systemd-analyze is not installed"; exit 77; }
  exit $failed
fi
# Verified under its own name, started from the built program.
sed "s|^ExecStart=[^ ]*|ExecStart=$bin/saltrun-server|" "$unit" > "$work/saltrun-server.service"
output=$(systemd-analyze verify --man=no "$work/saltrun-server.service" 2>&1)
status=$?
if [ $status != 0 ] || [ -n "$output" ]; then
  echo "systemd-analyze verify: $output"
  failed=1
fi
exit $failed
