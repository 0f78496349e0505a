# The real window through XWayland, as GNOME and KDE Wayland sessions run it (SDL picks X11
# whenever DISPLAY is set): sway's headless backend with its XWayland, the program with
# DISPLAY set; the window's class is org.orbivane.Orbivane, and after a move, a right press
# in the overview and another move the compositor's screenshot of it equals
# orbivane-replay's pixels (XWayland lets no client warp the pointer: none is placed).
# Run by CTest as: bash wayland_xwayland_test.sh <orbivane-replay> <orbivane>
source "$(dirname "$0")/wayland_lib.bash" "$@"
command -v Xwayland >/dev/null || { echo "SKIP: Xwayland is not installed (Debian package xwayland)"; exit 77; }

XWAYLAND=force run_wayland_scenario 1
echo "PASS: the window through XWayland matched orbivane-replay pixel for pixel"
