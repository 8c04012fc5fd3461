#!/usr/bin/env bash
# Cross-compiles the Linux program for 64-bit ARM (arm64, aarch64):
#   tools/build-arm64.sh [BUILD_DIR]
# builds tarnis (SDL2 and Dear ImGui), tarnis-capture and tarnis-music into
# BUILD_DIR (default build-arm64/); the tests and benchmarks are built
# natively only. Needs Debian's g++-aarch64-linux-gnu and, through multiarch,
# libsdl2-dev:arm64 and libimgui-dev:arm64 (tools/install-deps.sh test
# installs them). qemu-user runs the results on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-arm64}
if ! command -v aarch64-linux-gnu-g++ >/dev/null 2>&1; then
  echo "build-arm64: aarch64-linux-gnu-g++ not found; install g++-aarch64-linux-gnu" >&2
  exit 1
fi
cmake -S . -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --parallel "${TARNIS_JOBS:-$(nproc)}"
