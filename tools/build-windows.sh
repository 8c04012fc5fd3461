#!/usr/bin/env bash
# Cross-compiles the Windows program with mingw-w64 (64-bit, statically linked):
#   tools/build-windows.sh [BUILD_DIR]
# builds tarnis.exe, tarnis-capture.exe and tarnis-music.exe into BUILD_DIR
# (default build-windows/). Needs Debian's g++-mingw-w64-x86-64-posix and
# binutils-mingw-w64-x86-64 (tools/install-deps.sh test installs them), and
# libstb-dev for the capture tool; neither SDL2 nor ImGui.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-windows}
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
  echo "build-windows: x86_64-w64-mingw32-g++-posix not found; install g++-mingw-w64-x86-64-posix" >&2
  exit 1
fi
cmake -S . -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --parallel "${TARNIS_JOBS:-$(nproc)}"
