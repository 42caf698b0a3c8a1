#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the layout: the
# launcher in the program folder with the link that users start, the install
# hook, the menu entry, metainfo, icons and man pages. Then starts the
# installed command and checks that the launcher looks for the game in the
# program folder (headless, so a missing game shows on stderr).
#
#   check-install.sh <build-dir>
set -euo pipefail
build=${1:?usage: check-install.sh <build-dir>}
prefix=$(mktemp -d "${TMPDIR:-/tmp}/saltrun-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

failed=0
expect() {
  if [ ! -e "$prefix/$1" ] && [ ! -L "$prefix/$1" ]; then
    echo "missing: $1"
    failed=1
  fi
}
expect lib/saltrun/runner
expect lib/saltrun/libKVSetup.so
expect bin/saltrun
expect share/applications/com.velmo.saltrun.desktop
expect share/metainfo/com.velmo.saltrun.metainfo.xml
expect share/icons/hicolor/scalable/apps/com.velmo.saltrun.svg
for size in 16 22 24 32 48 64 128 256; do
  expect "share/icons/hicolor/${size}x${size}/apps/com.velmo.saltrun.png"
done
expect share/man/man6/saltrun.6.gz
expect share/man/man1/saltrun-install.1.gz
expect share/man/man8/saltrun-server.8.gz

if [ "$(readlink "$prefix/bin/saltrun")" != ../lib/saltrun/runner ]; then
  echo "bin/saltrun is not a relative link to the launcher: $(readlink "$prefix/bin/saltrun")"
  failed=1
fi
# The examples stay in the build tree.
if find "$prefix" -name 'saltrun-demo' -o -name 'saltrun-gallery' | grep -q .; then
  echo "an example was installed"
  failed=1
fi

# Started through the link, the launcher looks beside its real file.
if [ ! -e "$prefix/lib/saltrun/saltrun" ]; then
  errors=$(cd / && SALTRUN_BACKEND=headless SALTRUN_HOME="$prefix/home" "$prefix/bin/saltrun" 2>&1 >/dev/null)
  if [ "$errors" != "File not found: $prefix/lib/saltrun/saltrun" ]; then
    echo "unexpected launcher message: $errors"
    failed=1
  fi
fi
exit $failed
