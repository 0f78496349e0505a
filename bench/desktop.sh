# The real window's costs on each desktop: main() to the first picture handed to the window
# system (the program's ORBIVANE_TRACE_STARTUP line; median of RUNS starts, default 9) on a
# bare X server, under openbox and under sway, and bench_present (the cost of one picture on
# each way of presenting) on X11 at k = 1 and 2 and on Wayland outputs of scale 1 and 2.
# sway runs headless as an unprivileged user, as in the Wayland tests.
# Usage: bash bench/desktop.sh <orbivane-replay> <orbivane>   (make bench-desktop)
RUNS=${RUNS:-9}
HERE=$(cd "$(dirname "$0")" && pwd)
PRESENT_ARGS=(--benchmark_min_time=1)

median() { sort -n | awk '{v[NR] = $1} END {printf "%s ms (median of %d, %s .. %s)\n", v[int((NR + 1) / 2)], NR, v[1], v[NR]}'; }

# One start: runs "$@" (the program), waits for its start-up line, ends it; prints the ms.
one_start() {
  local err=$1 pid line
  shift
  : >"$err"
  "$@" >/dev/null 2>"$err" &
  pid=$!
  wait_for 20 grep -q 'first picture after' "$err" || { kill "$pid"; fail "no start-up line: $(cat "$err")"; }
  line=$(grep -o 'after [0-9.]*' "$err")
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  echo "${line#after }"
}

if [ "${1:-}" = --wayland ]; then
  shift
  source "$HERE/../tests/e2e/wayland_lib.bash" "$@"
  BENCH="$(dirname "$PROG")/bench_present"
  cp "$BENCH" "$WORK/bin/" && chmod 755 "$WORK/bin/bench_present"
  SWAY_SCALE=${SWAY_SCALE:-1}
  start_sway "$SWAY_SCALE"
  if [ "$SWAY_SCALE" = 1 ]; then
    for ((i = 0; i < RUNS; i++)); do
      one_start "$WORK/err" exec_as_user ORBIVANE_TRACE_STARTUP=1 "$WORK/bin/orbivane"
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
for ((i = 0; i < RUNS; i++)); do ORBIVANE_TRACE_STARTUP=1 one_start "$WORK/err" "$PROG"; done |
  median | sed 's/^/start-up, bare X:  /'
if [ -x "$BENCH" ]; then
  echo "bench_present on X11 (Xvfb):"
  "$BENCH" "${PRESENT_ARGS[@]}" 2>&1 | grep '^BM_'
fi
start_openbox
for ((i = 0; i < RUNS; i++)); do ORBIVANE_TRACE_STARTUP=1 one_start "$WORK/err" "$PROG"; done |
  median | sed 's/^/start-up, openbox: /'
SWAY_SCALE=1 bash "$0" --wayland "$@"
SWAY_SCALE=2 bash "$0" --wayland "$@"
