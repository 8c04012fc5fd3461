#!/usr/bin/env bash
# Builds what the browser benchmark compares (the native capture tool, the
# web build with and without WebAssembly SIMD) and runs it:
#   bench/web/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel "$(nproc)" --target tarnis-capture
tools/build-web.sh build-web
TARNIS_WEB_SIMD=OFF tools/build-web.sh build-web-nosimd
exec node bench/web/web_fps.mjs build build-web build-web-nosimd
