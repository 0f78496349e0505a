# Closing the real window ends the program with status 0, every time: many runs under a
# window manager (openbox), each started afresh, its window awaited and then asked to
# close as its close box would. The runs take turns in when the request comes: as soon as
# the window is visible (while the first picture may still be on its way), once the first
# picture is on the screen, and after a press has drawn an escape-time picture.
# Run by CTest as: bash window_close_test.sh <orbivane-replay> <orbivane>
source "$(dirname "$0")/window_lib.bash" "$@"
[ -n "$PROBE" ] || { echo "SKIP: orbivane-x11probe was not built (it needs Xlib and XFixes)"; exit 77; }

RUNS=20
SCRIPT_START_MS=$(now_ms)

step_start                                  # 0: the first picture
step_move 250 200
step_click right                            # 2, 3: the escape-time picture of -0.2 + 0.4i

start_xvfb
start_openbox
make_expected
slowest=0
for ((run = 1; run <= RUNS; run++)); do
  start_program
  [ "$run" != 1 ] || prepare_expected
  case $((run % 3)) in
    1) ;;
    2) wait_for 10 shows_expected 0 || fail "run $run: the first picture differs from orbivane-replay's" ;;
    0) play_steps 0 3 ;;
  esac
  close_and_expect_exit
  run_ms=$(($(now_ms) - START_MS))
  [ "$run_ms" -le "$slowest" ] || slowest=$run_ms
done
total=$(($(now_ms) - SCRIPT_START_MS))

echo "PASS: $RUNS runs from start to close request all ended with status 0" \
  "($((total / RUNS)) ms a run on average, the slowest $slowest ms; $total ms in all)"
