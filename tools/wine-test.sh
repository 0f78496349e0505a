#!/bin/sh
# Runs a Windows test program under wine for ctest: wine-test.sh PROGRAM [ARGUMENTS...].
# A test program prints before it does anything else (GoogleTest flushes its first lines),
# so a run that fails having printed nothing at all was never started by wine: that run is
# tried again, up to twice, with a line on standard error saying so. Any run that printed
# something counts as it is, whatever its status.
out=$(mktemp "${TMPDIR:-/tmp}/orbivane-wine-test.XXXXXX") || exit 1
err=$out.err
trap 'rm -f "$out" "$err"' EXIT
for try in 1 2 3; do
  wine "$@" >"$out" 2>"$err"
  status=$?
  if [ "$status" = 0 ] || [ -s "$out" ] || [ -s "$err" ]; then
    cat "$out"
    cat "$err" >&2
    exit "$status"
  fi
  echo "wine-test.sh: wine ended with status $status before $1 printed anything (try $try of 3)" >&2
  sleep 1
done
exit "$status"
