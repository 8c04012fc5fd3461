#!/usr/bin/env bash
# Builds the music fuzzer with clang into BUILD_DIR and runs it: every seed of
# the committed corpus (and the show's module) first, then SECONDS of fuzzing.
# usage: run.sh SOURCE_DIR BUILD_DIR [SECONDS]
set -euo pipefail
src=$1
out=$2
seconds=${3:-30}
cmake -S "$src/tests/fuzz" -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" -j2 >/dev/null
mkdir -p "$out/corpus"
if [ -f "$src/assets/module.xm" ]; then cp -f "$src/assets/module.xm" "$out/corpus/show_module.xm"; fi
exec "$out/music_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=25 -rss_limit_mb=2048 \
  -print_final_stats=1 "$out/corpus" "$src/tests/fuzz/corpus"
