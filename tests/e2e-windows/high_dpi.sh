#!/usr/bin/env bash
# orbivane.exe at 200 % under wine (LogPixels 192 in a fresh prefix), against the Linux
# headless driver:
#   high_dpi.sh LINUX-ORBIVANE-REPLAY LINUX-ORBIVANE-ICONGEN ORBIVANE.EXE
# The client area holds 2 x the 1x client area (1400 x 920 under wine's frame) at the
# designed place scaled, (100, 200); start-up puts the pointer on the block of client point
# (270, 240); every 2 x 2 block of the client shows the driver's pixel, after a move, a
# right press in the block of (250, 200) away from its top-left pixel (c = -0.2 + 0.4i:
# picture and read-out as the driver's), a right drag, a left press and a change of size
# to odd pixel counts (a full repaint, partial blocks at the edges); the window's icons as the X server has them
# (_NET_WM_ICON) are the resource's images at the system's sizes for 192 DPI (64 and
# 32 px), pixel for pixel the icon drawing. Alt+F4 then ends the program with status 0.
# Exit status 77 (skipped) when wine, Xvfb or the X tools are missing.
set -uo pipefail

usage="usage: high_dpi.sh LINUX-ORBIVANE-REPLAY LINUX-ORBIVANE-ICONGEN ORBIVANE.EXE"
REPLAY=$(realpath "${1:?$usage}") ICONGEN=$(realpath "${2:?$usage}") EXE=$(realpath "${3:?$usage}")

for tool in wine wineboot wineserver Xvfb xdotool xwd xprop convert compare; do
  command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

TMP=$(mktemp -d /tmp/orbivane-e2e-hidpi.XXXXXX)
export HOME=$TMP/home XDG_CONFIG_HOME=$TMP/home/.config XDG_CACHE_HOME=$TMP/home/.cache \
       XDG_DATA_HOME=$TMP/home/.local/share XDG_RUNTIME_DIR=$TMP/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export WINEPREFIX=$TMP/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C
XVFB_PID="" WINE_PID="" FAILED=0
K=2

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

# ---- The expected pictures at 1x: the Linux driver. ------------------------------------
cat > "$TMP/commands.txt" << 'COMMANDS'
move 270 240
shot 0-start.png
move 250 200
shot 1-move.png
down 250 200 right
up 250 200 right
shot 2-right.png
state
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
paint
shot 5-paint.png
COMMANDS
(cd "$TMP" && "$REPLAY" < commands.txt > linux-state.txt) || { fail "the Linux driver failed"; exit 1; }
grep -q '^mode=jmEscape c=-0.20000000000000001 0.40000000000000002 ' "$TMP/linux-state.txt" ||
  fail "the driver's press at (250, 200) did not give c = -0.2 + 0.4i: $(cat "$TMP/linux-state.txt")"

# ---- The window at 200 %. --------------------------------------------------------------
exec {FD}<> <(:)
Xvfb -displayfd "$FD" -screen 0 2048x1536x24 -nolisten tcp -noreset 2> "$TMP/xvfb.log" &
XVFB_PID=$!
read -r -t 10 -u "$FD" DISPLAY_NUMBER || { fail "Xvfb did not start"; exit 1; }
export DISPLAY=:$DISPLAY_NUMBER

wineboot -i > "$TMP/wineboot.log" 2>&1
# The DPI of wine's screen (wine 8 reads it from the user's desktop settings).
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f > "$TMP/reg.log" 2>&1 ||
  { fail "cannot set LogPixels in the prefix"; exit 1; }
wineserver -w
wine "$EXE" > "$TMP/wine.log" 2>&1 &
WINE_PID=$!
WINDOW=$(timeout 60 xdotool search --sync --onlyvisible --name '^  Orbivane$' | head -n 1)
[ -n "$WINDOW" ] || { fail "no window with the caption \"  Orbivane\""; exit 1; }

eval "$(xdotool getmouselocation --shell | sed 's/^/POINTER_/')"
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
echo "client area ${WIDTH}x${HEIGHT} at ($X, $Y); pointer at client ($(( POINTER_X - X )), $(( POINTER_Y - Y )))"
# At 100 % wine's frame leaves a client area of 700 x 460 (tests/e2e-windows/real_window.sh).
(( WIDTH == 700 * K && HEIGHT == 460 * K )) || fail "client area ${WIDTH}x${HEIGHT}, not 2 x 700 x 460"
BORDER=$(( X - 50 * K )) TOP=$(( Y - 100 * K ))
(( BORDER > 0 && BORDER < 20 && TOP > BORDER && TOP < 100 )) ||
  fail "the outer rectangle is not at (100, 200): client at ($X, $Y)"
[ $(( POINTER_X - X )) = $(( 270 * K )) ] && [ $(( POINTER_Y - Y )) = $(( 240 * K )) ] ||
  fail "start-up did not put the pointer on the block of client point (270, 240)"

# Waits until the client area (the region W x H at the top left) shows the driver's picture
# NAME enlarged K times, each pixel a K x K block; at most 30 seconds.
expect_blocks() {
  local name=$1 w=${2:-$WIDTH} h=${3:-$HEIGHT} differ=""
  convert "$TMP/$name.png" -sample "$(( K * 100 ))%" -crop "${w}x${h}+0+0" +repage "$TMP/$name.expected.png"
  for _ in $(seq 120); do
    xwd -root -silent > "$TMP/screen.xwd" &&
      convert "$TMP/screen.xwd" -crop "${w}x${h}+${X}+${Y}" +repage "$TMP/$name.window.png" &&
      differ=$(compare -metric AE "$TMP/$name.expected.png" "$TMP/$name.window.png" null: 2>&1)
    [ "$differ" = 0 ] && { echo "ok: $name (${w}x${h} window pixels, every ${K}x${K} block the driver's pixel)"; return 0; }
    sleep 0.25
  done
  fail "$name: $differ window pixels differ from the driver's picture in ${K}x${K} blocks"
}

at() { echo $(( X + $1 )) $(( Y + $2 )); }

expect_blocks 0-start
# Window point (501, 401) lies in the block of client point (250, 200), one pixel right of
# and below its top-left pixel: the division back must round down.
xdotool mousemove --sync $(at 501 401)
expect_blocks 1-move
xdotool click 3
expect_blocks 2-right
# Each window point one pixel right of and below its block's top-left pixel.
xdotool mousemove --sync $(at 481 421) mousedown 3
for i in 1 2 3 4 5; do xdotool mousemove $(at $(( 2 * (240 - 4 * i) + 1 )) $(( 2 * (210 + 3 * i) + 1 ))); done
xdotool mousemove --sync $(at 441 451) mouseup 3
expect_blocks 3-drag
xdotool mousemove --sync $(at 517 331) click 1
expect_blocks 4-left
# Odd sizes: the last column and row show the left or upper half of a block.
xdotool windowsize "$WINDOW" 1381 901
expect_blocks 5-paint 1381 901

# ---- The window's icons. ---------------------------------------------------------------
# _NET_WM_ICON: for each icon its width, its height, then ARGB words row by row.
xprop -id "$WINDOW" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= *//' | tr ',' '\n' | tr -d ' ' |
  awk -v dir="$TMP" '
    NF == 0 { next }
    w == 0 { w = $1; next }
    h == 0 { h = $1; n = w * h; file = dir "/wm-icon-" w ".ppm"; print "P3 " w " " h " 255" > file; sizes = sizes " " w; next }
    { a = int($1 / 16777216); if (a != 255) bad = bad " " w; rgb = $1 % 16777216
      print int(rgb / 65536), int(rgb / 256) % 256, rgb % 256 > file
      if (--n == 0) { close(file); w = 0; h = 0 } }
    END { print "sizes" sizes; print "translucent" bad }' > "$TMP/wm-icon.txt"
sizes=$(sed -n 's/^sizes *//p' "$TMP/wm-icon.txt")
[ "$sizes" = "64 32" ] || fail "the window's icons (_NET_WM_ICON) have the sizes '$sizes', not the large 64 and the small 32"
[ -z "$(sed -n 's/^translucent *//p' "$TMP/wm-icon.txt")" ] || fail "translucent pixels in the window's icon"
for size in $sizes; do
  "$ICONGEN" "$size" "$TMP/drawn-$size.png"
  differ=$(compare -metric AE "$TMP/drawn-$size.png" "$TMP/wm-icon-$size.ppm" null: 2>&1)
  [ "$differ" = 0 ] && echo "ok: the window's ${size} px icon is the icon drawing" ||
    fail "the window's ${size} px icon: $differ pixels differ from the icon drawing"
done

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

exit "$FAILED"
