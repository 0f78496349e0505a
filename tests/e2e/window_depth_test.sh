# The real window on X displays of every depth that X servers offer as TrueColor: 24 (as
# everywhere), 30 (10 bits a channel, as deep-colour monitors are run: every 8-bit value
# shown exactly) and 16 (5, 6 and 5 bits: the nearest colours), each against
# orbivane-replay's pixels after moves and presses of each button, and nothing written on
# standard error; at depth 8, whose visual is PseudoColor, one line on standard error saying
# why the pictures cannot be shown and status 1 (SDL 3, left to try, would crash there).
# Run by CTest as: bash window_depth_test.sh <orbivane-replay> <orbivane>
source "$(dirname "$0")/window_lib.bash" "$@"
[ -n "$PROBE" ] || { echo "SKIP: orbivane-x11probe was not built (it needs Xlib and XFixes)"; exit 77; }

step_start                                  # 0
step_move 200 240
step_click right                            # escape-time picture of -0.7 + 0i
step_move 250 200
step_click middle                           # rays
step_down left                              # an inverse-iteration press and drag
step_move 260 210
step_up left
LAST=$((${#STEP_NAMES[@]} - 1))
make_expected

for depth in 24 30 16; do
  XVFB_SCREEN=1024x768x$depth
  start_xvfb
  XVFB_PID=${PIDS[-1]}
  QUANTIZE=$([ "$depth" = 16 ] && echo 1 || echo 0)
  rm -f "$WORK"/expected_*.rgb
  start_program
  play_steps 0 0
  prepare_expected
  play_steps 1 "$LAST"
  close_and_expect_exit
  [ ! -s "$WORK/orbivane.err" ] || fail "depth $depth: orbivane wrote: $(cat "$WORK/orbivane.err")"
  echo "depth $depth: $((LAST + 1)) steps matched orbivane-replay$([ "$QUANTIZE" = 1 ] && echo " in the nearest colours")"
  stop_process "$XVFB_PID"
  forget_process "$XVFB_PID"
done

# Depth 8, whose default visual is PseudoColor: one line saying why, status 1, no window.
XVFB_SCREEN=1024x768x8
start_xvfb
status=0
timeout 20 "$PROG" >"$WORK/depth8.out" 2>"$WORK/depth8.err" || status=$?
[ "$status" = 1 ] || fail "depth 8: orbivane ended with status $status, not 1: $(cat "$WORK/depth8.err")"
[ "$(wc -l <"$WORK/depth8.err")" = 1 ] && grep -q '^orbivane: cannot show its pictures' "$WORK/depth8.err" ||
  fail "depth 8: orbivane wrote: $(cat "$WORK/depth8.err")"
echo "depth 8: $(cat "$WORK/depth8.err")"
echo "PASS: the window matched orbivane-replay at depths 24 and 30 exactly, at 16 in the nearest colours; depth 8 refused in one line"
