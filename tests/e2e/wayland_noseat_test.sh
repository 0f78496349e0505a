# A Wayland compositor without a seat (weston's headless backend), where SDL 2.26 crashes
# inside SDL_Init: the program asks the compositor first. With no X server it ends with
# one line on standard error and status 1; asked for Wayland (SDL_VIDEODRIVER=wayland) with
# an X server there too, it opens its window on the X server instead.
# Run by CTest as: bash wayland_noseat_test.sh <orbivane-replay> <orbivane>
source "$(dirname "$0")/wayland_lib.bash" "$@"
command -v weston >/dev/null || { echo "SKIP: weston is not installed (Debian package weston)"; exit 77; }
for tool in Xvfb:xvfb xdotool:xdotool xhost:x11-xserver-utils; do
  command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} is missing (Debian package ${tool#*:})"
done

exec_as_user weston --backend=headless-backend.so --socket=orbivane-weston --idle-time=0 >"$WORK/weston.log" 2>&1 &
PIDS+=($!)
wait_for 20 test -S "$WORK/runtime/orbivane-weston" || fail "weston did not start: $(cat "$WORK/weston.log")"
USER_ENV+=(WAYLAND_DISPLAY=orbivane-weston)

status=0
as_user "${PROG_ENV[@]}" timeout 20 "$WORK/bin/orbivane" >"$WORK/noseat.out" 2>"$WORK/noseat.err" || status=$?
[ "$status" = 1 ] || fail "on a compositor without a seat orbivane ended with status $status, not 1: $(cat "$WORK/noseat.err")"
[ "$(wc -l <"$WORK/noseat.err")" = 1 ] || fail "on a compositor without a seat orbivane wrote: $(cat "$WORK/noseat.err")"
grep -q 'offers no seat' "$WORK/noseat.err" || fail "unexpected message: $(cat "$WORK/noseat.err")"
echo "no X server: $(cat "$WORK/noseat.err")"

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
read -r -t 20 -u "$fd" n || fail "Xvfb did not report a display number"
export DISPLAY=":$n"
xhost "+si:localuser:$TEST_USER" >/dev/null || fail "xhost cannot let $TEST_USER in"
exec_as_user "${PROG_ENV[@]}" DISPLAY="$DISPLAY" SDL_VIDEODRIVER=wayland "$WORK/bin/orbivane" >"$WORK/orbivane.out" 2>"$WORK/orbivane.err" &
APP_PID=$!
PIDS+=($APP_PID)
x_window() { xdotool search --onlyvisible --name '^  Orbivane$' >/dev/null 2>&1; }
wait_for 30 x_window || fail "no window named '  Orbivane' on the X server"
! process_ended "$APP_PID" || fail "orbivane ended"
expect_sdl_of "$APP_PID"
echo "PASS: no seat: one line and status 1 without X, the window on the X server with it"
