#!/usr/bin/env bash
# Starts the capture at show times in every phase, on phase boundaries and on
# the frames whose 3D picture keeps a pixel of the frame before, and compares
# the frames it records (reached by a jump) with the golden digests of the
# show played from its start. Usage: check_jumps.sh GOLDEN CAPTURE
set -euo pipefail
golden=$1
capture=$2
size=$(awk '$1 == "size" {print $2}' "$golden")
fps=$(awk '$1 == "fps" {print $2}' "$golden")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Show times in milliseconds: the intro, the last intro frame and the first
# 3D frame, the title fade, frames drawn over pixels of the frame before,
# the rope, the last 3D frame and the end pictures, the fade.
last_main=$(awk '$1 == "frame" && $4 == 1 {t = $3} END {print t}' "$golden")
first_end=$(awk '$1 == "frame" && $4 == 2 {print $3; exit}' "$golden")
first_fade=$(awk '$1 == "frame" && $4 == 3 {print $3; exit}' "$golden")
starts="3000 8000 8033 9000 10933 52166 65200 100833 $((last_main - 33)) $first_end $first_fade"
bad=0
for ms in $starts; do
  s=$((ms / 1000)).$(printf '%03d' $((ms % 1000)))
  e=$(((ms + 200) / 1000)).$(printf '%03d' $(((ms + 200) % 1000)))
  "$capture" --size "$size" --fps "$fps" --start "$s" --end "$e" --digests "$work/got" --quiet 2>"$work/stderr" ||
    { cat "$work/stderr" >&2; echo "FAILED: the capture from $s s ended with an error" >&2; exit 1; }
  awk '$1 == "frame" {print $3, $4, $5}' "$work/got" >"$work/a"
  awk -v from="$ms" -v to="$((ms + 200))" '$1 == "frame" && $3 >= from && $3 < to {print $3, $4, $5}' "$golden" >"$work/b"
  if [ ! -s "$work/a" ] || ! cmp -s "$work/a" "$work/b"; then
    echo "FAILED: from $s s the frames differ from the show played from its start:" >&2
    diff "$work/a" "$work/b" | head -6 >&2
    bad=1
  fi
done
[ $bad -eq 0 ] || exit 1
echo "the frames after jumps to $(echo $starts | wc -w) show times match $(basename "$golden")"
