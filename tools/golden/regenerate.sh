#!/usr/bin/env bash
# Writes the golden digests of the whole show anew from a build's capture
# program. Run it only when a change moves pixels or samples on purpose, and
# commit the new files on their own, saying why the picture or sound changed.
#   tools/golden/regenerate.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
capture=$build/tarnis-capture
[ -x "$capture" ] || { echo "no $capture: build the project first" >&2; exit 1; }
# Each file: its name, the frame size, frames per second and the arithmetic.
# The show's own frames (round-down) at 320x240; its round-to-nearest frames,
# which the browser build computes and must match; and a few frames a second
# at 512x384, a width that is no multiple of 320, where the pictures' and
# the views' framing rounds its own way.
while read -r name size fps round; do
  out=$root/tests/golden/$name
  "$capture" --size "$size" --fps "$fps" --round "$round" --digests "$out.new" --quiet 2>/dev/null
  mv "$out.new" "$out"
  if ! git -C "$root" ls-files --error-unmatch -- "$out" >/dev/null 2>&1; then
    echo "$out: written"
  elif git -C "$root" diff --quiet -- "$out"; then
    echo "$out: unchanged"
  else
    changed=$(git -C "$root" diff -U0 -- "$out" | grep -c '^+frame ' || true)
    sound=$(git -C "$root" diff -U0 -- "$out" | grep -c '^+sound ' || true)
    echo "$out: $changed frames and $sound seconds of sound changed"
  fi
done <<'LIST'
show_320x240.digests 320x240 30 down
show_320x240_nearest.digests 320x240 30 nearest
show_512x384.digests 512x384 5 down
LIST
