#!/usr/bin/env bash
# orbivane-sweep started with the x87 precision control lowered to 53 bits before main (a
# preloaded library's constructor) draws the pictures it draws when started normally:
# over every 29th column and row in every mode, on the start-up choice and with the x87
# forced, and without a fault or a difference from its yardsticks in its checking run.
#   lowered_precision_test.sh ORBIVANE-SWEEP LIBORBIVANE-LOWER-PRECISION.SO
set -u
SWEEP=${1:?usage: lowered_precision_test.sh ORBIVANE-SWEEP LIBORBIVANE-LOWER-PRECISION.SO}
LOWER=${2:?usage: lowered_precision_test.sh ORBIVANE-SWEEP LIBORBIVANE-LOWER-PRECISION.SO}
fail() { echo "FAIL: $*"; exit 1; }
dir=$(mktemp -d /tmp/orbivane-lowered.XXXXXX)
trap 'rm -rf "$dir"' EXIT

"$SWEEP" --digest 29 >"$dir/reference" 2>/dev/null || fail "orbivane-sweep --digest 29 failed"
ORBIVANE_LOWERED_REPORT=1 LD_PRELOAD=$LOWER "$SWEEP" --digest 29 >"$dir/lowered" 2>"$dir/err" ||
  fail "orbivane-sweep --digest 29 failed at 53-bit precision"
grep -q 'control word 0x027f before main' "$dir/err" || fail "the library did not lower the precision: $(cat "$dir/err")"
cmp -s "$dir/reference" "$dir/lowered" || fail "started at 53-bit precision, the sweep draws other pictures"
LD_PRELOAD=$LOWER "$SWEEP" --arithmetic x87 --digest 29 >"$dir/x87" 2>/dev/null || fail "the forced x87 sweep failed"
cmp -s "$dir/reference" "$dir/x87" || fail "started at 53-bit precision, the forced x87 sweep draws other pictures"
LD_PRELOAD=$LOWER "$SWEEP" 29 >"$dir/check" 2>&1 || fail "the checking sweep at 53-bit precision failed: $(cat "$dir/check")"
echo "PASS: $(wc -l <"$dir/reference") pictures at 53-bit precision before main as without it"
