# The real window under a window manager (openbox): the frame is part of the designed
# outer size 708 x 487 at (50, 100), the pointer still lands on the client point
# (270, 240), exposes, minimising and restoring, and resizing larger, smaller and back
# repaint with the contents at their fixed places, presses and a drag match
# orbivane-replay pixel for pixel, and the close request ends the program with status 0.
# Run by CTest as: bash window_wm_test.sh <orbivane-replay> <orbivane>
source "$(dirname "$0")/window_lib.bash" "$@"

step_start                                  # 0
step_move 200 240
step_click right
step_expose
step_move 250 200
step_leave 1000 700                         # no move reaches the window
step_minimize_restore                       # the paint wipes the pointer read-out
step_move 240 190
step_click middle
step_expose
step_move 245 195                           # a read-out that the next paint wipes
step_resize 800 560                         # a larger client is black beyond 708 x 487
step_down left
step_move 250 200
step_move 260 210
step_up left
step_move 20 20
step_leave 1000 700
step_minimize_restore                       # one paint: one more inverse-iteration picture
step_resize 500 300                         # a smaller client shows the part that fits;
step_expose                                 # every paint here draws a new inverse-iteration
step_minimize_restore                       # picture, so each one is seen to happen
step_resize_back                            # all of it again, at the same places
LAST=$((${#STEP_NAMES[@]} - 1))

start_xvfb
start_openbox
make_expected
start_program
play_steps 0 0
FIRST_PICTURE_MS=$(($(now_ms) - START_MS))
CW0=$CW CH0=$CH

extents=$(xprop -id "$W" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
IFS=, read -r left right top bottom <<<"$extents"
[ -n "${bottom:-}" ] || fail "openbox gave the window no _NET_FRAME_EXTENTS"
[ $((WX - left)),$((WY - top)) = 50,100 ] ||
  fail "the frame's top-left corner is at ($((WX - left)), $((WY - top))), not (50, 100)"
[ $((CW + left + right))x$((CH + top + bottom)) = 708x487 ] ||
  fail "the outer size is $((CW + left + right))x$((CH + top + bottom)), not 708x487 (client ${CW}x$CH, frame $extents)"

wait_for 10 pointer_at_client 270 240 || fail "the pointer is not on the client point (270, 240) after start-up"
prepare_expected
expect_cursor cross
play_steps 1 "$LAST"
close_and_expect_exit

echo "client ${CW0}x$CH0 at ($WX, $WY) in a frame of $extents (left, right, top, bottom)"
echo "window visible after ${VISIBLE_MS} ms, first picture after ${FIRST_PICTURE_MS} ms (polled)"
echo "PASS: $((LAST + 1)) steps matched orbivane-replay pixel for pixel in $(($(now_ms) - START_MS)) ms"
