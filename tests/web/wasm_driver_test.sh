#!/usr/bin/env bash
# The WebAssembly driver against the release driver: the same sessions give the same state
# lines and the same pixels, bit for bit, in every mode, under plain `node FILE.js` started
# from another folder; a malformed line ends it as it ends the release driver.
#   wasm_driver_test.sh RELEASE-ORBIVANE-REPLAY WASM-ORBIVANE-REPLAY.JS
# Exit status 77 (skipped) when node or the wasm driver is missing.
set -uo pipefail
usage="usage: wasm_driver_test.sh RELEASE-ORBIVANE-REPLAY WASM-ORBIVANE-REPLAY.JS"
NATIVE=$(realpath "${1:?$usage}") WASM=$(realpath -m "${2:?$usage}")
command -v node > /dev/null || { echo "skipped: node is not installed"; exit 77; }
[ -f "$WASM" ] || { echo "skipped: no $WASM (make web)"; exit 77; }
TMP=$(mktemp -d /tmp/orbivane-wasm-driver.XXXXXX)
trap 'rm -rf "$TMP"' EXIT
FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }

# Each session: presses and drags of one or more modes, a repaint, the states and the
# shots along the way (the inverse-iteration pictures also check the random generator).
declare -A SESSIONS
SESSIONS[escape]="move 250 200
down 250 200 right
state
move 251 201 right
move 295 240 right
up 295 240 right
julia escape.ppm"
SESSIONS[rays]="down 200 300 middle
move 205 290 middle
state
up 205 290 middle
paint"
SESSIONS[inverse]="move 150 200
down 150 200 left
move 160 210 left
move 170 215 left
up 170 215 left
down 338 354 left
state
move 100 150
paint"
SESSIONS[mixed]="down 270 240 left
down 270 240 right
move 61 125 left right
up 61 125 left
move 339 355 right
wheel 339 355 up
state
move 600 100 right
state"

for name in "${!SESSIONS[@]}"; do
  mkdir -p "$TMP/native/$name" "$TMP/wasm/$name"
  script="${SESSIONS[$name]}
shot $name.ppm
state"
  (cd "$TMP/native/$name" && printf '%s\n' "$script" | "$NATIVE" > states 2> errors) || fail "$name: the release driver failed"
  (cd "$TMP/wasm/$name" && printf '%s\n' "$script" | node "$WASM" > states 2> errors) || fail "$name: the wasm driver failed: $(head -c 300 "$TMP/wasm/$name/errors")"
  for f in "$TMP/native/$name"/*; do
    cmp -s "$f" "$TMP/wasm/$name/$(basename "$f")" || fail "$name: $(basename "$f") differs"
  done
  [ -s "$TMP/native/$name/$name.ppm" ] || fail "$name: no shot"
  [ -s "$TMP/wasm/$name/errors" ] && fail "$name: the wasm driver wrote to standard error"
done
[ "$FAILED" = 0 ] && echo "ok: ${#SESSIONS[@]} sessions give the same states and pixels"

# A malformed line: status 2 and the same message.
for prog in native wasm; do
  if [ $prog = native ]; then run=("$NATIVE"); else run=(node "$WASM"); fi
  (cd "$TMP" && printf 'move 1 2\nmove one 2\n' | "${run[@]}" > /dev/null 2> "$TMP/$prog.err"; echo $? > "$TMP/$prog.status")
done
[ "$(cat "$TMP/wasm.status")" = 2 ] || fail "a malformed line gives status $(cat "$TMP/wasm.status"), not 2"
cmp -s "$TMP/native.err" "$TMP/wasm.err" || fail "a malformed line's message differs: $(cat "$TMP/wasm.err")"
[ "$FAILED" = 0 ] && echo "ok: a malformed line ends both drivers alike"
exit "$FAILED"
