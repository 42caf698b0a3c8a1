#!/usr/bin/env bash
# Runs one validator on one file; exit 77 (skipped) when the validator is not
# installed (scripts/setup installs desktop-file-utils, appstream and man-db).
#
#   validate.sh desktop|metainfo|man <file>
set -uo pipefail
kind=${1:?usage: validate.sh desktop|metainfo|man <file>}
file=${2:?usage: validate.sh desktop|metainfo|man <file>}

need() {
  if ! command -v "$1" >/dev/null; then
    echo "skipped: $1 is not installed"
    exit 77
  fi
}

case $kind in
  desktop)
    need desktop-file-validate
    # It prints hints and warnings but fails only on errors; any output counts.
    output=$(desktop-file-validate "$file" 2>&1)
    status=$?
    ;;
  metainfo)
    need appstreamcli
    output=$(appstreamcli validate --no-net --pedantic --no-color "$file" 2>&1)
    status=$?
    # Pedantic notes are advice (a release history, for one); warnings and
    # errors fail.
    if [ $status -eq 0 ] && grep -qE '^[WE]: ' <<<"$output"; then status=1; fi
    echo "$output"
    exit $status
    ;;
  man)
    need man
    # man reports formatting problems on stderr and still succeeds.
    output=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
    status=$?
    ;;
  *)
    echo "unknown kind $kind" >&2
    exit 2
    ;;
esac
if [ -n "$output" ]; then
  echo "$output"
  status=1
fi
exit $status
