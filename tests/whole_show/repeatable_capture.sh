#!/usr/bin/env bash
# Two captures of the same stretch give identical frames and sound.
set -euo pipefail
capture=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for run in a b; do
  "$capture" --size 320x240 --fps 15 --start 7.5 --end 9.5 --frames "$work/$run" --wav "$work/$run.wav" --quiet 2>/dev/null
done
count=$(ls "$work/a" | wc -l)
[ "$count" -eq 30 ] || { echo "FAILED: expected 30 frames, got $count" >&2; exit 1; }
diff -r "$work/a" "$work/b" >/dev/null || { echo "FAILED: the frames differ between runs" >&2; exit 1; }
cmp "$work/a.wav" "$work/b.wav" || { echo "FAILED: the sound differs between runs" >&2; exit 1; }
# 2 s of 44 100 Hz 16-bit stereo after the 44-byte header.
size=$(stat -c %s "$work/a.wav")
[ "$size" -eq $((44 + 2 * 44100 * 4)) ] || { echo "FAILED: wav of $size bytes" >&2; exit 1; }
echo "30 frames and 2 s of sound identical across runs"
