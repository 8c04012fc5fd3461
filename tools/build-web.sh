#!/usr/bin/env bash
# Builds the show for a browser with Debian's emscripten:
#   tools/build-web.sh [BUILD_DIR]
# writes into BUILD_DIR (default build-web/) the page: index.html,
# tarnis.js (with WebAssembly SIMD) and tarnis-plain.js (without, for a
# browser that lacks it), each carrying its wasm, and with it the module and
# the pictures; and tarnis-capture.js with tarnis-capture.wasm, the capture
# tool run by node --no-experimental-fetch. The plain build is made in
# BUILD_DIR/plain/.
# TARNIS_WEB_SIMD=OFF builds BUILD_DIR itself without SIMD, and no plain
# companion (for comparing the two builds).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-web}
simd=${TARNIS_WEB_SIMD:-ON}
jobs=${TARNIS_JOBS:-$(nproc)}
if ! command -v emcmake >/dev/null 2>&1; then
  echo "build-web: emcmake not found; install Debian's emscripten (tools/install-deps.sh test)" >&2
  exit 1
fi
# Debian's emscripten finds its node modules (acorn) only through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTARNIS_WEB_SIMD="$simd" >/dev/null
cmake --build "$build_dir" --parallel "$jobs" --target tarnis tarnis-capture
if [ "$simd" = ON ]; then
  emcmake cmake -S . -B "$build_dir/plain" -DCMAKE_BUILD_TYPE=Release -DTARNIS_WEB_SIMD=OFF >/dev/null
  cmake --build "$build_dir/plain" --parallel "$jobs" --target tarnis
  cmp -s "$build_dir/plain/tarnis.js" "$build_dir/tarnis-plain.js" || cp "$build_dir/plain/tarnis.js" "$build_dir/tarnis-plain.js"
fi
