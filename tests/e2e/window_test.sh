# The real window on a bare X server (no window manager): its place and size, the pointer
# placed at start-up, the cursor over and off the overview, pictures after moves, presses
# and drags of each button and after an expose, pixel for pixel against orbivane-replay,
# the close request ending the program with status 0 and nothing on standard error, and
# the message without a display.
# Run by CTest as: bash window_test.sh <orbivane-replay> <orbivane>
source "$(dirname "$0")/window_lib.bash" "$@"

# Without a display: our one line on standard error, no library's, and status 1: a
# display number with no server behind it (one well above ours, checked to be free), and no DISPLAY at all, with and without XDG_RUNTIME_DIR (where libwayland, asked,
# would print its "error:" lines).
start_xvfb
nowhere=$((DISPLAY_NUMBER + 50))  # far above the numbers that tests running beside this one take
while [ -e "/tmp/.X11-unix/X$nowhere" ]; do nowhere=$((nowhere + 1)); done
expect_no_display() {  # WHAT ENV...
  local what=$1 status=0
  shift
  env "$@" timeout 20 "$PROG" >"$WORK/nodisplay.out" 2>"$WORK/nodisplay.err" || status=$?
  [ "$status" = 1 ] || fail "$what: orbivane ended with status $status, not 1"
  [ "$(wc -l <"$WORK/nodisplay.err")" = 1 ] || fail "$what: orbivane wrote: $(cat "$WORK/nodisplay.err")"
  grep -q '^orbivane: cannot open the display' "$WORK/nodisplay.err" || fail "$what: unexpected message: $(cat "$WORK/nodisplay.err")"
  [ ! -s "$WORK/nodisplay.out" ] || fail "$what: orbivane wrote on standard output"
}
expect_no_display "a display with no server" DISPLAY=":$nowhere"
expect_no_display "no DISPLAY" -u DISPLAY
expect_no_display "no DISPLAY, no XDG_RUNTIME_DIR" -u DISPLAY -u XDG_RUNTIME_DIR
expect_no_display "no server, no XDG_RUNTIME_DIR" -u XDG_RUNTIME_DIR DISPLAY=":$nowhere"

step_start                                  # 0
step_move 200 240                           # c = -0.70 +0.00i
step_move 20 20                             # off the overview: read-out blanked
step_move 61 125                            # corners of the sensitive area
step_move 339 355
step_move 250 200
step_wheel up                               # the wheel does nothing
step_wheel down
step_click right                            # escape-time picture of -0.2 + 0.4i
step_expose                                 # the paint draws it again, the read-out is gone
step_move 260 210
step_click middle                           # rays
step_down middle                            # a middle drag
step_move 250 200
step_move 240 190
step_up middle
step_expose
step_down left                              # an inverse-iteration press and drag
step_move 250 200
step_move 260 210
step_move 20 20                             # leaving the overview keeps the last picture
step_up left
step_move 100 100
LAST=$((${#STEP_NAMES[@]} - 1))

make_expected
# The window's run: without XDG_RUNTIME_DIR, where SDL asked to probe Wayland would have
# libwayland print an "error:" line; nothing may be written on a run that works.
unset XDG_RUNTIME_DIR
start_program
[ "$WX,$WY,$CW,$CH" = "50,100,708,487" ] ||
  fail "without a window manager the client area should be 708x487 at (50, 100), not ${CW}x$CH at ($WX, $WY)"

play_steps 0 0
FIRST_PICTURE_MS=$(($(now_ms) - START_MS))
wait_for 10 pointer_at_client 270 240 || fail "the pointer is not on the client point (270, 240) after start-up"
expect_picture 0 xwd
prepare_expected
expect_cursor cross
play_steps 1 2
expect_cursor arrow
play_steps 3 "$LAST"
close_and_expect_exit
[ ! -s "$WORK/orbivane.err" ] || fail "a run that works wrote on standard error: $(cat "$WORK/orbivane.err")"

echo "window visible after ${VISIBLE_MS} ms, first picture after ${FIRST_PICTURE_MS} ms (polled)"
echo "PASS: $((LAST + 1)) steps matched orbivane-replay pixel for pixel in $(($(now_ms) - START_MS)) ms"
