#!/usr/bin/env bash
# The Windows unit suite (ctest --preset windows) under wine, in a prefix of its own that is
# whole before the first test starts, served by one wineserver for the whole suite.
# Run as: bash unit_suite.sh JOBS [more ctest arguments]
#
# `wineboot -i` returns while the processes it started (services, the desktop, the device
# and plug-and-play managers) are still writing the new prefix's registry, and the server
# goes down some seconds after the last program of a prefix ends. A test started in either
# window can end at once with no output. So the prefix is made, then everything it started
# is waited for (`wineserver -w`), and only then is a server started that stays until the
# suite is over (`wineserver -p`), with one program run first as the tests will run.
set -u
JOBS=${1:-2}
shift
command -v wine >/dev/null && command -v wineserver >/dev/null ||
  { echo "SKIP: wine is not installed (Debian packages wine, wine64)"; exit 77; }

DIR=$(mktemp -d /tmp/orbivane-wine.XXXXXX)
export HOME=$DIR WINEPREFIX=$DIR/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  rm -rf "$DIR"
}
trap cleanup EXIT

if ! wineboot -i >"$DIR/wineboot.log" 2>&1; then
  cat "$DIR/wineboot.log" >&2
  echo "FAIL: wineboot could not make the prefix $WINEPREFIX" >&2
  exit 1
fi
wineserver -w
wineserver -p
# The first program of a prefix loads the libraries every later one shares.
wine cmd /c exit >/dev/null 2>&1 || { echo "FAIL: wine cannot start a program in $WINEPREFIX" >&2; exit 1; }

ctest --preset windows -j "$JOBS" "$@"
