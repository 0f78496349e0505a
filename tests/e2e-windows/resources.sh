#!/usr/bin/env bash
# The resources of the Windows programs, read back with icoutils:
#   resources.sh BUILD-DIR LINUX-ORBIVANE-ICONGEN
# For orbivane.exe and orbivane-replay.exe in BUILD-DIR (a Windows build): one icon group
# of exactly 16, 24, 32, 48, 64 and 256 px, the 256 px image stored as PNG, every image
# pixel for pixel the icon drawing at its size (as the Linux build draws it) and opaque;
# the version information with the project's version (from BUILD-DIR's CMake cache) in
# the fixed part and in the strings, the product name and the file's own name; the
# manifest: as invoker, Windows 10 and 11, per-monitor DPI awareness v2 with the older
# dpiAware setting beside it. Exit status 77 (skipped) when icoutils or ImageMagick are missing.
set -uo pipefail

usage="usage: resources.sh BUILD-DIR LINUX-ORBIVANE-ICONGEN"
BUILD=$(realpath "${1:?$usage}") ICONGEN=$(realpath "${2:?$usage}")
for tool in wrestool icotool compare convert strings od; do
  command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[ -n "$VERSION" ] || { echo "FAIL: no project version in $BUILD/CMakeCache.txt"; exit 1; }
IFS=. read -r MAJOR MINOR PATCH <<< "$VERSION"

TMP=$(mktemp -d /tmp/orbivane-resources.XXXXXX)
trap 'rm -rf "$TMP"' EXIT
FAILED=0
fail() {
  echo "FAIL: $*"
  FAILED=1
}

for size in 16 24 32 48 64 256; do "$ICONGEN" "$size" "$TMP/drawn-$size.png"; done

# The little-endian unsigned number of N bytes at OFFSET of FILE.
number() { od -An -tu"$3" -j "$2" -N "$3" "$1" | tr -d ' '; }

for exe in orbivane.exe orbivane-replay.exe; do
  file=$BUILD/$exe dir=$TMP/$exe
  mkdir -p "$dir"
  [ -f "$file" ] || { fail "$file is missing"; continue; }

  # ---- The icon group, as an .ico file. ----
  groups=$(wrestool -l --type=14 "$file" | wc -l)
  [ "$groups" = 1 ] || fail "$exe: $groups icon groups, not 1"
  wrestool -x --type=14 -o "$dir/group.ico" "$file" || { fail "$exe: no icon group"; continue; }
  sizes=$(icotool -l "$dir/group.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p' | tr '\n' ' ')
  [ "$sizes" = "16x16 24x24 32x32 48x48 64x64 256x256 " ] || fail "$exe: icon sizes '$sizes'"
  # Each directory entry (16 bytes from byte 6): width, height, ..., size at 8, offset at 12.
  count=$(number "$dir/group.ico" 4 2)
  for (( i = 0; i < count; ++i )); do
    width=$(number "$dir/group.ico" $(( 6 + 16 * i )) 1)
    offset=$(number "$dir/group.ico" $(( 6 + 16 * i + 12 )) 4)
    magic=$(od -An -c -j "$offset" -N 4 "$dir/group.ico" | tr -d ' ')
    if [ "$width" = 0 ]; then  # 256 px
      [ "$magic" = '211PNG' ] || fail "$exe: the 256 px icon is not PNG-compressed"
    else
      [ "$magic" != '211PNG' ] || fail "$exe: the $width px icon is PNG, not a bitmap"
    fi
  done
  icotool -x -o "$dir" "$dir/group.ico" || fail "$exe: icotool cannot decode the icon group"
  for size in 16 24 32 48 64 256; do
    image=$(ls "$dir"/group_*_"${size}x${size}x"*.png 2> /dev/null | head -n 1)
    [ -n "$image" ] || { fail "$exe: no ${size} px image"; continue; }
    differ=$(compare -metric AE "$TMP/drawn-$size.png" "$image" null: 2>&1)
    [ "$differ" = 0 ] || fail "$exe: the ${size} px icon differs from the icon drawing in $differ pixels"
    opaque=$(convert "$image" -alpha extract -format '%[fx:minima]' info: 2>&1)
    [ "$opaque" = 1 ] || fail "$exe: the ${size} px icon is not opaque (least alpha $opaque)"
  done

  # ---- The version information. ----
  wrestool -x --raw --type=16 "$file" > "$dir/version.res" || { fail "$exe: no version resource"; continue; }
  # VS_FIXEDFILEINFO follows its signature 0xFEEF04BD: struct version, then the file's
  # and the product's version, most significant word pairs first.
  words=$(od -An -tx4 -v -w4 "$dir/version.res" | tr -d ' ' | grep -A5 -m1 '^feef04bd$' | tail -n 4 | tr '\n' ' ')
  ms=$(printf '%04x%04x' "$MAJOR" "$MINOR") ls=$(printf '%04x%04x' "$PATCH" 0)
  [ "$words" = "$ms $ls $ms $ls " ] || fail "$exe: fixed version words '$words', not $VERSION.0 for file and product"
  strings -el -n 1 "$dir/version.res" > "$dir/version.txt"
  value() { grep -A1 -x "$1" "$dir/version.txt" | sed -n 2p; }
  [ "$(value FileVersion)" = "$VERSION" ] || fail "$exe: FileVersion '$(value FileVersion)', not $VERSION"
  [ "$(value ProductVersion)" = "$VERSION" ] || fail "$exe: ProductVersion '$(value ProductVersion)'"
  [ "$(value ProductName)" = Orbivane ] || fail "$exe: ProductName '$(value ProductName)'"
  [ "$(value OriginalFilename)" = "$exe" ] || fail "$exe: OriginalFilename '$(value OriginalFilename)'"
  [[ "$(value FileDescription)" == Orbivane* ]] || fail "$exe: FileDescription '$(value FileDescription)'"
  [[ "$(value LegalCopyright)" == Copyright* ]] || fail "$exe: LegalCopyright '$(value LegalCopyright)'"

  # ---- The manifest (RT_MANIFEST 24, id 1: the one Windows reads for a program). ----
  wrestool -x --raw --type=24 --name=1 "$file" > "$dir/manifest.xml" || { fail "$exe: no manifest"; continue; }
  manifest=$(tr -s ' \n\r\t' ' ' < "$dir/manifest.xml")
  for want in '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>' \
              '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>' \
              '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' \
              '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>'; do
    [[ "$manifest" == *"$want"* ]] || fail "$exe: the manifest lacks $want"
  done
  [ "$FAILED" = 0 ] && echo "ok: $exe: icon group as drawn, version $VERSION, manifest PerMonitorV2"
done
exit "$FAILED"
