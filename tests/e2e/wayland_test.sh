# The real window on a Wayland compositor with no X server (sway's headless backend, no
# DISPLAY, SDL_VIDEODRIVER unset): it appears with the app id org.orbivane.Orbivane, and
# after a move, a right press in the overview and another move the compositor's
# screenshot of it equals orbivane-replay's pixels.
# Run by CTest as: bash wayland_test.sh <orbivane-replay> <orbivane>
source "$(dirname "$0")/wayland_lib.bash" "$@"

run_wayland_scenario 1
echo "PASS: the Wayland window matched orbivane-replay pixel for pixel"
