# The real window on a Wayland output of scale 2 (sway's headless backend): 708 x 487
# points, 1416 x 974 pixels, every 2 x 2 block of the screenshot equal to orbivane-replay's
# pixel (never smoothed), and a right press on the last pixel of the block of client point
# (250, 200) gives the picture of c = -0.2 + 0.4i.
# Run by CTest as: bash wayland_hidpi_test.sh <orbivane-replay> <orbivane>
source "$(dirname "$0")/wayland_lib.bash" "$@"

run_wayland_scenario 2
echo "PASS: the Wayland window at scale 2 matched orbivane-replay block for block"
