#!/usr/bin/env bash
# Plays the whole show through a capture program and compares the digests of
# its frames and sound with a golden file: the proof that a build gives the
# show's own numbers. Usage: check_digests.sh GOLDEN CAPTURE [CAPTURE_ARGS...]
# (CAPTURE may be a command of several words, e.g. a program under an emulator).
set -euo pipefail
golden=$1
shift
capture=("$@")
size=$(awk '$1 == "size" {print $2}' "$golden")
fps=$(awk '$1 == "fps" {print $2}' "$golden")
round=$(awk '$1 == "round" {print $2}' "$golden")
[ -n "$size" ] && [ -n "$fps" ] || { echo "FAILED: $golden has no size or fps line" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"${capture[@]}" --size "$size" --fps "$fps" ${round:+--round "$round"} --digests "$work/got.digests" --quiet 2>"$work/stderr" ||
  { cat "$work/stderr" >&2; echo "FAILED: the capture ended with an error" >&2; exit 1; }
# Compare line by line; report which frames and seconds of sound differ.
tr -d '\r' <"$work/got.digests" >"$work/got"
if cmp -s "$golden" "$work/got"; then
  echo "$(grep -c '^frame ' "$golden") frames and $(grep -c '^sound ' "$golden") s of sound match $(basename "$golden")"
  exit 0
fi
awk '
  FNR == NR { want[$1 " " $2] = $0; order[++n] = $1 " " $2; next }
  { got[$1 " " $2] = $0 }
  END {
    bad_frames = 0; bad_sound = 0; shown = 0
    for (i = 1; i <= n; ++i) {
      k = order[i]
      if (!(k in got) || got[k] != want[k]) {
        if (k ~ /^frame /) ++bad_frames; else if (k ~ /^sound /) ++bad_sound
        if (shown++ < 10) printf "  want: %s\n  got:  %s\n", want[k], (k in got) ? got[k] : "(missing)"
      }
    }
    for (k in got) if (!(k in want)) { ++extra; if (shown++ < 10) printf "  extra: %s\n", got[k] }
    printf "FAILED: %d frames and %d seconds of sound differ from the golden digests (%d lines extra)\n",
           bad_frames, bad_sound, extra
  }' "$golden" "$work/got" >&2
exit 1
