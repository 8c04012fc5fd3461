#!/usr/bin/env bash
# Builds the show for a browser with Debian's emscripten:
#   tools/build-web.sh [BUILD_DIR]
# writes index.html, tarnis.js and tarnis.wasm (the page; the module and the
# pictures are inside the wasm) and tarnis-capture.js (the capture tool, run
# by node --no-experimental-fetch) into BUILD_DIR (default build-web/).
# TARNIS_WEB_SIMD=OFF builds without WebAssembly SIMD.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-web}
if ! command -v emcmake >/dev/null 2>&1; then
  echo "build-web: emcmake not found; install Debian's emscripten (tools/install-deps.sh test)" >&2
  exit 1
fi
# Debian's emscripten finds its node modules (acorn) only through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTARNIS_WEB_SIMD="${TARNIS_WEB_SIMD:-ON}" >/dev/null
cmake --build "$build_dir" --parallel "${TARNIS_JOBS:-$(nproc)}" --target tarnis tarnis-capture
