# The real window on an X11 desktop of scale 2 (Xft.dpi 192 in the resource database, as
# desktops set it), on a bare X server and under openbox: the outer size 1416 x 974 at
# (100, 200), the pointer placed on the block of client point (270, 240), the X11 class
# org.orbivane.Orbivane, and every 2 x 2 block of the client area equal to orbivane-replay's
# pixel after moves and presses aimed at the far corners of blocks: a right press in the
# block of client point (250, 200) gives the picture of c = -0.2 + 0.4i.
# Run by CTest as: bash window_hidpi_test.sh <orbivane-replay> <orbivane>
source "$(dirname "$0")/window_lib.bash" "$@"
command -v xrdb >/dev/null || fail "xrdb is missing (Debian package x11-xserver-utils)"

# step_move at 2x: the window pixel (2X + 1, 2Y + 1), the last of the block of (X, Y).
step_move2() {
  PX=$1 PY=$2
  add_step "move to the block of ($1, $2)${HELD:+ holding$HELD}" \
    "xdotool mousemove --window \$W $((2 * $1 + 1)) $((2 * $2 + 1))" "move $1 $2$HELD"
}
step_start                                  # 0
step_move2 200 240
step_move2 250 200
step_click right                            # escape-time picture of -0.2 + 0.4i
step_move2 260 210
step_click middle                           # rays
step_down left                              # an inverse-iteration press and drag
step_move2 250 200
step_move2 20 20
step_up left
LAST=$((${#STEP_NAMES[@]} - 1))

XVFB_SCREEN=2048x1536x24
start_xvfb
xrdb -nocpp -merge <<<"Xft.dpi: 192" || fail "xrdb cannot set Xft.dpi"
make_expected
# The window shows each of the driver's pixels as a 2 x 2 block.
for ((i = 0; i <= LAST; i++)); do
  convert "$WORK/expected_$i.ppm" -sample 200% "$WORK/expected_$i.ppm" || fail "cannot scale expected_$i.ppm"
done

# The outer size and place: the client area on a bare server, the frame under openbox.
check_outer() {
  local left=0 right=0 top=0 bottom=0 extents=""
  if wm_running; then
    extents=$(xprop -id "$W" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
    IFS=, read -r left right top bottom <<<"$extents"
    [ -n "${bottom:-}" ] || fail "$1: openbox gave the window no _NET_FRAME_EXTENTS"
  fi
  [ $((WX - left)),$((WY - top)),$((CW + left + right))x$((CH + top + bottom)) = 100,200,1416x974 ] ||
    fail "$1: the outer size is $((CW + left + right))x$((CH + top + bottom)) at ($((WX - left)), $((WY - top))), not 1416x974 at (100, 200) (client ${CW}x$CH, frame ${extents:-none})"
}

run_once() {  # $1: where, for the messages
  start_program
  play_steps 0 0
  FIRST_PICTURE_MS=$(($(now_ms) - START_MS))
  check_outer "$1"
  local class
  class=$(xprop -id "$W" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p')
  [ "$class" = '"org.orbivane.Orbivane", "org.orbivane.Orbivane"' ] || fail "$1: the window's class is $class"
  wait_for 10 pointer_at_client 540 480 || fail "$1: the pointer is not on the block of client point (270, 240)"
  expect_cursor cross
  play_steps 1 "$LAST"
  close_and_expect_exit
  echo "$1: client ${CW}x$CH at ($WX, $WY), first picture after ${FIRST_PICTURE_MS} ms (polled)"
}

run_once "bare X"
start_openbox
run_once "openbox"
echo "PASS: $((LAST + 1)) steps matched orbivane-replay block for block at 2x, bare and under openbox"
