#!/bin/bash
# Builds SDL 3 and sdl2-compat (the SDL2 interface over SDL 3, which Debian 13, Ubuntu 25.04
# and later and Fedora ship as their "SDL2") from the source archives in THIRD_PARTY into
# PREFIX, with the X11 and Wayland drivers, so that the program linked against Debian 12's
# SDL2 can be run over them: LD_LIBRARY_PATH=PREFIX/lib. The archives are checked against
# their SHA256SUMS; a stack already built from the same archives is kept.
# Usage: tools/sdl3-stack.sh THIRD_PARTY PREFIX [JOBS]
set -eu

SRC=$(realpath "$1")
PREFIX=$(realpath -m "$2")
JOBS=${3:-2}
SDL3=SDL3-3.2.30
COMPAT=sdl2-compat-2.32.70
STAMP="$PREFIX/.built-from"

for archive in $SDL3 $COMPAT; do
  [ -f "$SRC/$archive.tar.xz" ] || { echo "sdl3-stack: no $SRC/$archive.tar.xz" >&2; exit 1; }
done
sums=$(cd "$SRC" && grep -E " ($SDL3|$COMPAT)\.tar\.xz\$" SHA256SUMS)
(cd "$SRC" && sha256sum --quiet -c - <<<"$sums") || { echo "sdl3-stack: the archives' checksums differ" >&2; exit 1; }
if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$sums" ] && [ -e "$PREFIX/lib/libSDL2-2.0.so.0" ] &&
   [ -e "$PREFIX/lib/libSDL3.so.0" ]; then
  exit 0
fi

WORK="$PREFIX.work"
rm -rf "$WORK" "$PREFIX"
# The archives hold their trees without a top folder.
mkdir -p "$WORK/$SDL3" "$WORK/$COMPAT"
tar -xJf "$SRC/$SDL3.tar.xz" -C "$WORK/$SDL3"
tar -xJf "$SRC/$COMPAT.tar.xz" -C "$WORK/$COMPAT"
# Only the video drivers that the tests use are required; the others are left to SDL's
# own detection. No tests, no examples, shared libraries only.
cmake -S "$WORK/$SDL3" -B "$WORK/b-sdl3" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
  -DCMAKE_INSTALL_LIBDIR=lib -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_STATIC=OFF -DSDL_X11=ON -DSDL_WAYLAND=ON \
  >"$WORK/sdl3-configure.log" || { tail -n 30 "$WORK/sdl3-configure.log" >&2; exit 1; }
ninja -C "$WORK/b-sdl3" -j "$JOBS" install >"$WORK/sdl3-build.log" || { tail -n 30 "$WORK/sdl3-build.log" >&2; exit 1; }
cmake -S "$WORK/$COMPAT" -B "$WORK/b-compat" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
  -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$PREFIX" -DSDL2COMPAT_TESTS=OFF \
  >"$WORK/compat-configure.log" || { tail -n 30 "$WORK/compat-configure.log" >&2; exit 1; }
ninja -C "$WORK/b-compat" -j "$JOBS" install >"$WORK/compat-build.log" || { tail -n 30 "$WORK/compat-build.log" >&2; exit 1; }
[ -e "$PREFIX/lib/libSDL2-2.0.so.0" ] && [ -e "$PREFIX/lib/libSDL3.so.0" ] ||
  { echo "sdl3-stack: the libraries were not installed in $PREFIX/lib" >&2; exit 1; }
printf '%s\n' "$sums" >"$STAMP"
rm -rf "$WORK"
echo "sdl3-stack: SDL 3.2.30 and sdl2-compat 2.32.70 in $PREFIX/lib"
