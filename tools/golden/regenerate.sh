#!/usr/bin/env bash
# Writes the golden digests of the whole show anew from a build's capture
# program. Run it only when a change moves pixels or samples on purpose, and
# commit the new file on its own, saying why the picture or sound changed.
#   tools/golden/regenerate.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
capture=$build/tarnis-capture
[ -x "$capture" ] || { echo "no $capture: build the project first" >&2; exit 1; }
# The show's own frames (round-down) and its round-to-nearest frames, which
# the browser build computes and must match.
for round in down nearest; do
  out=$root/tests/golden/show_320x240.digests
  [ "$round" = nearest ] && out=$root/tests/golden/show_320x240_nearest.digests
  "$capture" --size 320x240 --fps 30 --round "$round" --digests "$out.new" --quiet 2>/dev/null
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
done
