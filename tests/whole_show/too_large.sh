#!/usr/bin/env bash
# A frame larger than the memory the process may have is refused with a
# message that names the size, at whichever step runs out (the working
# memory, the staging image, the drawing surface, the recorded frames), and
# the one exit code for not enough memory, 3: never a crash.
set -uo pipefail
capture=$1
for limit_kib in 100000 160000 300000 700000; do
  err=$( (ulimit -v "$limit_kib"; "$capture" --size 7680x4320 --end 0.1 --quiet --digests /dev/null) 2>&1 >/dev/null)
  code=$?
  if [ "$code" -ne 3 ]; then
    echo "FAILED: with $limit_kib KiB the capture ended with $code: $err" >&2
    exit 1
  fi
  grep -q "7680x4320" <<<"$err" || { echo "FAILED: with $limit_kib KiB no message names the size: $err" >&2; exit 1; }
  echo "$limit_kib KiB: exit $code, $(grep 7680x4320 <<<"$err" | head -1)"
done
