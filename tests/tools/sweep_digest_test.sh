#!/usr/bin/env bash
# orbivane-sweep --digest against the headless driver: over every 139th column and row
# (3 x 2 points, each mode), its lines are the sweep's points in the sweep's order, and
# each digest is the one that orbivane-replay's "digest" gives after the same pointer
# moves from a fresh start (a move to the point with the mode's button held, the inverse
# pictures drawing on from one to the next). A mode alone gives its own lines again for
# the escape and ray pictures, which depend on the point alone.
#   sweep_digest_test.sh ORBIVANE-SWEEP ORBIVANE-REPLAY
set -u
SWEEP=${1:?usage: sweep_digest_test.sh ORBIVANE-SWEEP ORBIVANE-REPLAY}
REPLAY=${2:?usage: sweep_digest_test.sh ORBIVANE-SWEEP ORBIVANE-REPLAY}
fail() { echo "FAIL: $*"; exit 1; }
export LC_ALL=C

out=$("$SWEEP" --digest 139 2>/dev/null) || fail "orbivane-sweep --digest 139 failed"
expected_points=""
for m in i e r; do
  for x in 61 200 339; do for y in 125 264; do expected_points+="$x $y $m"$'\n'; done; done
done
[ "$(cut -d ' ' -f 1-3 <<<"$out")"$'\n' = "$expected_points" ] ||
  fail "the lines are not the sweep's points in its order:"$'\n'"$out"
grep -Eqv '^[0-9]+ [0-9]+ [ier] [0-9a-f]{16}$' <<<"$out" && fail "a line is not 'X Y MODE DIGEST':"$'\n'"$out"

script=$(awk '{ b = $3 == "i" ? "left" : $3 == "e" ? "right" : "middle"; print "move " $1 " " $2 " " b; print "digest" }' <<<"$out")
driver=$("$REPLAY" <<<"$script") || fail "orbivane-replay failed"
[ "$driver" = "$(cut -d ' ' -f 4 <<<"$out")" ] ||
  fail "the sweep's digests differ from the driver's:"$'\n'"$(paste -d ' ' <(echo "$out") <(echo "$driver"))"
[ "$(sort -u <<<"$driver" | wc -l)" = 18 ] || fail "two of the 18 pictures have the same digest"
# The driver of an x86 program with its second arithmetic forced (a program that holds
# only one refuses the other with status 2).
soft=$("$REPLAY" --arithmetic software <<<"$script" 2>/dev/null)
status=$?
[ "$status" = 2 ] || [ "$soft" = "$driver" ] || fail "orbivane-replay --arithmetic software gives other digests"

for m in e r; do
  [ "$("$SWEEP" --digest 139 "$m" 2>/dev/null)" = "$(grep " $m " <<<"$out")" ] ||
    fail "the $m pictures alone differ from those of the whole sweep"
done
echo "PASS: 18 digests as the driver's, in the sweep's order"
