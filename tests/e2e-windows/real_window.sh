#!/usr/bin/env bash
# The Windows programs under wine, checked against the Linux headless driver:
#   real_window.sh LINUX-ORBIVANE-REPLAY ORBIVANE.EXE [ORBIVANE-REPLAY.EXE]
# 1. orbivane.exe in a real window (wine on Xvfb, no window manager): its place and frame,
#    the pointer placed at start-up, then a pointer move, a right press, a right drag, a
#    left press and a change of size (a full repaint), each time the client area compared
#    pixel for pixel with what the Linux driver shows for the same events; then Alt+F4
#    ends the program with status 0.
# 2. orbivane-replay.exe under wine: the same commands give the same PNG (pixels and
#    bytes), PPM and state lines as the Linux driver, also with German regional settings
#    (decimal comma), and a malformed line stops it with status 2.
# Exit status 77 (skipped) when wine, Xvfb or the X tools are missing.
set -uo pipefail

REPLAY=${1:?usage: real_window.sh LINUX-ORBIVANE-REPLAY ORBIVANE.EXE [ORBIVANE-REPLAY.EXE]}
EXE=${2:?usage: real_window.sh LINUX-ORBIVANE-REPLAY ORBIVANE.EXE [ORBIVANE-REPLAY.EXE]}
REPLAY_EXE=${3:-}
REPLAY=$(realpath "$REPLAY") EXE=$(realpath "$EXE")
[ -n "$REPLAY_EXE" ] && REPLAY_EXE=$(realpath "$REPLAY_EXE")

for tool in wine wineboot wineserver Xvfb xdotool xwd convert compare; do
  command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

TMP=$(mktemp -d /tmp/orbivane-e2e-windows.XXXXXX)
export HOME=$TMP/home XDG_CONFIG_HOME=$TMP/home/.config XDG_CACHE_HOME=$TMP/home/.cache \
       XDG_DATA_HOME=$TMP/home/.local/share XDG_RUNTIME_DIR=$TMP/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export WINEPREFIX=$TMP/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C
XVFB_PID="" WINE_PID="" FAILED=0

cleanup() {
  [ -n "$WINE_PID" ] && kill "$WINE_PID" 2> /dev/null
  [ -d "$WINEPREFIX" ] && wineserver -k 2> /dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2> /dev/null
  if [ "$FAILED" = 0 ]; then rm -rf "$TMP"; else echo "pictures kept in $TMP"; fi
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  FAILED=1
}

# ---- The expected pictures: the Linux driver, one shot per checkpoint. ----------------
# The real window appears under the pointer that start-up placed at (270, 240), so it
# gets a pointer move there; then the test's own moves and presses follow.
cat > "$TMP/commands.txt" << 'EOF'
move 270 240
move 250 200
shot 1-move.png
down 250 200 right
up 250 200 right
shot 2-right.png
move 240 210
down 240 210 right
move 236 213 right
move 232 216 right
move 228 219 right
move 224 222 right
move 220 225 right
up 220 225 right
shot 3-drag.png
move 258 165
down 258 165 left
up 258 165 left
shot 4-left.png
state
paint
shot 5-paint.png
EOF
(cd "$TMP" && "$REPLAY" < commands.txt > linux-state.txt) || { fail "the Linux driver failed"; exit 1; }

# ---- 1. The real window. --------------------------------------------------------------
exec {FD}<> <(:)
Xvfb -displayfd "$FD" -screen 0 1024x768x24 -nolisten tcp -noreset 2> "$TMP/xvfb.log" &
XVFB_PID=$!
read -r -t 10 -u "$FD" DISPLAY_NUMBER || { fail "Xvfb did not start"; exit 1; }
export DISPLAY=:$DISPLAY_NUMBER

wineboot -i > "$TMP/wineboot.log" 2>&1  # the prefix, once: some seconds
wineserver -w  # whole once everything wineboot started has ended
wine "$EXE" > "$TMP/wine.log" 2>&1 &
WINE_PID=$!
WINDOW=$(timeout 60 xdotool search --sync --onlyvisible --name '^  Orbivane$' | head -n 1)
[ -n "$WINDOW" ] || { fail "no window with the caption \"  Orbivane\""; exit 1; }

# The X window is the client area. Start-up put the pointer on its point (270, 240).
eval "$(xdotool getmouselocation --shell | sed 's/^/POINTER_/')"  # POINTER_X, POINTER_Y
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"              # X, Y, WIDTH, HEIGHT
echo "client area ${WIDTH}x${HEIGHT} at ($X, $Y); pointer at client ($(( POINTER_X - X )), $(( POINTER_Y - Y )))"
[ $(( POINTER_X - X )) = 270 ] && [ $(( POINTER_Y - Y )) = 240 ] ||
  fail "start-up did not put the pointer on the client point (270, 240)"
# Outer 708 x 487 at (50, 100), frame included: equal borders left, right and bottom.
BORDER=$(( X - 50 )) TOP=$(( Y - 100 ))
(( BORDER > 0 && TOP > BORDER && WIDTH + 2 * BORDER == 708 && HEIGHT + TOP + BORDER == 487 )) ||
  fail "outer rectangle not 708 x 487 at (50, 100): client ${WIDTH}x${HEIGHT} at ($X, $Y)"
(( WIDTH >= 642 && HEIGHT >= 403 )) || fail "client area ${WIDTH}x${HEIGHT} smaller than 642 x 403"

# Waits until the client area shows the expected picture (the region W x H at the
# top-left), at most 30 seconds; reports the differing pixels otherwise.
expect_picture() {
  local name=$1 w=${2:-$WIDTH} h=${3:-$HEIGHT} differ=""
  convert "$TMP/$name.png" -crop "${w}x${h}+0+0" +repage "$TMP/$name.expected.png"
  for _ in $(seq 120); do
    xwd -root -silent > "$TMP/screen.xwd" &&
      convert "$TMP/screen.xwd" -crop "${w}x${h}+${X}+${Y}" +repage "$TMP/$name.window.png" &&
      differ=$(compare -metric AE "$TMP/$name.expected.png" "$TMP/$name.window.png" null: 2>&1)
    [ "$differ" = 0 ] && { echo "ok: $name (${w}x${h} pixels as on Linux)"; return 0; }
    sleep 0.25
  done
  fail "$name: $differ pixels differ from the Linux driver's picture"
}

at() { echo $(( X + $1 )) $(( Y + $2 )); }

xdotool mousemove --sync $(at 250 200)
expect_picture 1-move
xdotool click 3
expect_picture 2-right
xdotool mousemove --sync $(at 240 210) mousedown 3
for i in 1 2 3 4 5; do xdotool mousemove $(at $(( 240 - 4 * i )) $(( 210 + 3 * i ))); done
xdotool mousemove --sync $(at 220 225) mouseup 3
expect_picture 3-drag
xdotool mousemove --sync $(at 258 165) click 1
expect_picture 4-left
# A change of size repaints the whole client area: the inverse picture is drawn again.
xdotool windowsize "$WINDOW" 690 450
expect_picture 5-paint 690 450

# Alt+F4 closes the window; the program ends with status 0.
xdotool windowfocus --sync "$WINDOW" key alt+F4
for _ in $(seq 40); do kill -0 "$WINE_PID" 2> /dev/null || break; sleep 0.25; done
if kill -0 "$WINE_PID" 2> /dev/null; then
  fail "the program still runs 10 seconds after Alt+F4"
else
  wait "$WINE_PID"
  STATUS=$?
  WINE_PID=""
  [ "$STATUS" = 0 ] && echo "ok: closed, exit status 0" || fail "exit status $STATUS after Alt+F4"
fi

# ---- 2. The driver as a Windows program. ----------------------------------------------
if [ -n "$REPLAY_EXE" ]; then
  mkdir -p "$TMP/exe"
  (cd "$TMP/exe" && wine "$REPLAY_EXE" < ../commands.txt | tr -d '\r' > state.txt) || fail "orbivane-replay.exe failed"
  cmp -s "$TMP/linux-state.txt" "$TMP/exe/state.txt" || fail "state lines differ: $(cat "$TMP/exe/state.txt")"
  for shot in 1-move 2-right 3-drag 4-left 5-paint; do
    differ=$(compare -metric AE "$TMP/$shot.png" "$TMP/exe/$shot.png" null: 2>&1)
    [ "$differ" = 0 ] || fail "orbivane-replay.exe $shot.png: $differ"
    # One PNG writer on both builds: the files are the same to the byte.
    cmp -s "$TMP/$shot.png" "$TMP/exe/$shot.png" || fail "orbivane-replay.exe $shot.png: not the Linux driver's bytes"
  done
  printf 'down 250 200 right\njulia j.ppm\n' | (cd "$TMP" && "$REPLAY")
  printf 'down 250 200 right\njulia j.ppm\n' | (cd "$TMP/exe" && wine "$REPLAY_EXE")
  cmp -s "$TMP/j.ppm" "$TMP/exe/j.ppm" || fail "orbivane-replay.exe: the PPM of the Julia picture differs"
  # German regional settings: the read-outs take the decimal comma, as on Linux.
  mkdir -p "$TMP/locales"
  if localedef -i de_DE -f UTF-8 "$TMP/locales/de_DE.UTF-8" > /dev/null 2>&1; then
    printf 'move 250 200\nshot de.png\n' | (cd "$TMP" && LOCPATH=$TMP/locales LC_ALL=de_DE.UTF-8 "$REPLAY")
    printf 'move 250 200\nshot de.png\n' | (cd "$TMP/exe" && LC_ALL=de_DE.UTF-8 wine "$REPLAY_EXE")
    differ=$(compare -metric AE "$TMP/de.png" "$TMP/exe/de.png" null: 2>&1)
    [ "$differ" = 0 ] || fail "orbivane-replay.exe with German regional settings: $differ pixels differ"
    differ=$(compare -metric AE "$TMP/de.png" "$TMP/1-move.png" null: 2>&1)
    [ "$differ" != 0 ] || fail "German regional settings did not change the read-out"
  else
    echo "note: no de_DE locale could be made; the decimal comma is not checked"
  fi
  err=$(printf 'state\nmove 1\n' | wine "$REPLAY_EXE" 2>&1 > /dev/null)
  status=$?
  [ "$status" = 2 ] && [[ "$err" == *"line 2"* ]] || fail "orbivane-replay.exe on a malformed line: status $status, '$err'"
  [ "$FAILED" = 0 ] && echo "ok: orbivane-replay.exe gives the Linux driver's pictures and state lines"
fi

exit "$FAILED"
