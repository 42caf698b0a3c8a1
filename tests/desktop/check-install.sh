#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the layout: the
# launcher in the program folder with the link that users start, the install
# hook, the menu entry, metainfo, icons and man pages. Then starts the
# installed command and checks that the launcher looks for the game in the
# program folder (headless, so a missing game shows on stderr).
#
#   check-install.sh <build-dir> <program-dir> <command-dir>
set -euo pipefail
usage="usage: check-install.sh <build-dir> <program-dir> <command-dir>"
build=${1:?$usage}
programs=${2:?$usage}
commands=${3:?$usage}
prefix=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/saltrun-install-XXXXXX")")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

failed=0
expect() {
  if [ ! -e "$prefix/$1" ] && [ ! -L "$prefix/$1" ]; then
    echo "missing: $1"
    failed=1
  fi
}
expect "$programs/runner"
expect "$programs/saltrun"
expect "$programs/libKVSetup.so"
expect "$programs/libTransport.so"
expect "$commands/saltrun-server"
expect "$commands/saltrun-probe"
expect "$commands/saltrun"
expect share/doc/saltrun/copyright
expect share/doc/saltrun/changelog.gz
expect share/applications/com.velmo.saltrun.desktop
expect share/metainfo/com.velmo.saltrun.metainfo.xml
expect share/icons/hicolor/scalable/apps/com.velmo.saltrun.svg
for size in 16 22 24 32 48 64 128 256; do
  expect "share/icons/hicolor/${size}x${size}/apps/com.velmo.saltrun.png"
done
expect share/man/man6/saltrun.6.gz
expect share/man/man1/saltrun-install.1.gz
expect share/man/man8/saltrun-server.8.gz
expect share/man/man1/saltrun-probe.1.gz

link=$(readlink "$prefix/$commands/saltrun" || true)
if [ "$(realpath -m "$prefix/$commands/$link")" != "$prefix/$programs/runner" ] || [ "${link#/}" != "$link" ]; then
  echo "$commands/saltrun is not a relative link to the launcher: $link"
  failed=1
fi
# The examples stay in the build tree.
if find "$prefix" -name 'saltrun-demo' -o -name 'saltrun-gallery' | grep -q .; then
  echo "an example was installed"
  failed=1
fi

# Started through the link, the launcher looks beside its real file.
if [ ! -e "$prefix/$programs/saltrun" ]; then
  errors=$(cd / && SALTRUN_BACKEND=headless SALTRUN_HOME="$prefix/home" "$prefix/$commands/saltrun" 2>&1 >/dev/null)
  if [ "$errors" != "File not found: $prefix/$programs/saltrun" ]; then
    echo "unexpected launcher message: $errors"
    failed=1
  fi
fi
exit $failed
