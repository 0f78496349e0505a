# The real window's costs on each desktop: from the program's launch to its window shown
# (seen from outside: the window system lists it as visible; the first picture is handed
# over right after it is shown; median of RUNS starts, default 9) on a bare X server,
# under openbox and under sway, and bench_present (the cost of one picture on
# each way of presenting) on X11 at k = 1 and 2 and on Wayland outputs of scale 1 and 2.
# sway runs headless as an unprivileged user, as in the Wayland tests.
# Usage: bash bench/desktop.sh <orbivane-replay> <orbivane>   (make bench-desktop)
RUNS=${RUNS:-9}
HERE=$(cd "$(dirname "$0")" && pwd)
PRESENT_ARGS=(--benchmark_min_time=1)

median() { sort -n | awk '{v[NR] = $1} END {printf "%s ms (median of %d, %s .. %s)\n", v[int((NR + 1) / 2)], NR, v[1], v[NR]}'; }

# One start: runs "$@" (the program), waits until SHOWN (a command) finds its window, ends
# it; prints the milliseconds from the launch.
one_start() {
  local shown=$1 t0 ms
  shift
  t0=$(now_ms)
  "$@" >/dev/null 2>&1 &
  APP_PID=$!
  wait_for 20 "$shown" || { kill "$APP_PID"; fail "no window shown"; }
  ms=$(($(now_ms) - t0))
  kill "$APP_PID" 2>/dev/null
  wait "$APP_PID" 2>/dev/null
  echo "$ms"
}
x11_shown() { xdotool search --onlyvisible --name '^  Orbivane$' >/dev/null 2>&1; }

if [ "${1:-}" = --wayland ]; then
  shift
  source "$HERE/../tests/e2e/wayland_lib.bash" "$@"
  BENCH="$(dirname "$PROG")/bench_present"
  cp "$BENCH" "$WORK/bin/" && chmod 755 "$WORK/bin/bench_present"
  SWAY_SCALE=${SWAY_SCALE:-1}
  start_sway "$SWAY_SCALE"
  if [ "$SWAY_SCALE" = 1 ]; then
    for ((i = 0; i < RUNS; i++)); do
      one_start find_wl_window exec_as_user "$WORK/bin/orbivane"
    done | median | sed 's/^/start-up, sway:    /'
  fi
  echo "bench_present on a Wayland output of scale $SWAY_SCALE (sway, pixman):"
  as_user "$WORK/bin/bench_present" "${PRESENT_ARGS[@]}" 2>&1 | grep '^BM_'
  exit 0
fi

source "$HERE/../tests/e2e/window_lib.bash" "$@"
BENCH="$(dirname "$PROG")/bench_present"
XVFB_SCREEN=2048x1536x24
start_xvfb
for ((i = 0; i < RUNS; i++)); do one_start x11_shown "$PROG"; done |
  median | sed 's/^/start-up, bare X:  /'
if [ -x "$BENCH" ]; then
  echo "bench_present on X11 (Xvfb):"
  "$BENCH" "${PRESENT_ARGS[@]}" 2>&1 | grep '^BM_'
fi
start_openbox
for ((i = 0; i < RUNS; i++)); do one_start x11_shown "$PROG"; done |
  median | sed 's/^/start-up, openbox: /'
SWAY_SCALE=1 bash "$0" --wayland "$@"
SWAY_SCALE=2 bash "$0" --wayland "$@"
