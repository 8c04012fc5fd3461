#!/usr/bin/env bash
# The whole show, headless, at all five sizes, built with the address and
# undefined-behaviour sanitizers: no reports, exit code 0, and the arena's
# high-water mark inside its budget; and the sanitized build's frames and
# sound are the golden ones, bit for bit, like the Release build's. First the
# loader's tests, which load and play damaged and truncated modules: whether
# playing them stays inside every buffer only the sanitizers can tell.
set -euo pipefail
src=$1
dir=$2/sanitized
cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNIS_SANITIZE=ON >/dev/null
cmake --build "$dir" --target tarnis-capture tarnis_tests_loader --parallel "$(nproc)" >/dev/null
export ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
log=$(mktemp)
if ! "$dir/tests/tarnis_tests_loader" >"$log" 2>&1 ||
   grep -E "runtime error|AddressSanitizer|UndefinedBehaviorSanitizer" "$log"; then
  grep -E -A12 "FAILED|runtime error|AddressSanitizer|UndefinedBehaviorSanitizer" "$log" | head -60
  echo "FAILED: the loader's tests under the sanitizers" >&2
  exit 1
fi
echo "the loader's tests under the sanitizers: $(grep -E '^\[  PASSED' "$log")"
rm -f "$log"
for size in 320x240 400x300 512x384 640x480 800x600; do
  log=$(mktemp)
  if ! "$dir/tarnis-capture" --size "$size" --fps 10 --quiet 2>"$log"; then
    cat "$log"
    echo "FAILED: the sanitized show at $size" >&2
    exit 1
  fi
  if grep -E "runtime error|AddressSanitizer|UndefinedBehaviorSanitizer" "$log"; then
    echo "FAILED: sanitizer reports at $size" >&2
    exit 1
  fi
  line=$(grep "arena high water" "$log")
  echo "$size: $line"
  read -r used budget < <(echo "$line" | sed -E 's/.*water ([0-9]+) of ([0-9]+).*/\1 \2/')
  [ "$used" -le "$budget" ] || { echo "FAILED: arena past its budget at $size" >&2; exit 1; }
  rm -f "$log"
done
"$src/tests/golden/check_digests.sh" "$src/tests/golden/show_320x240.digests" "$dir/tarnis-capture"
