#!/usr/bin/env bash
# Installs the Debian packages Tarnis needs, when any is missing:
#   install-deps.sh run    what building and playing the show needs
#   install-deps.sh test   that, and everything the tests, tools and benchmarks use
#                          (with the browser tests' npm packages, from their lockfile)
# Non-interactive; uses sudo when not run as root.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(build-essential cmake pkg-config libsdl2-dev libimgui-dev libstb-dev)
if [ "${1:-test}" = test ]; then
  packages+=(
    clang libclang-rt-14-dev python3 libgtest-dev libbenchmark-dev libpng-dev
    libopenmpt-dev openmpt123
    xvfb xdotool x11-utils imagemagick valgrind ffmpeg sox fonts-dejavu-core
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
    emscripten chromium nodejs
    dpkg-dev lintian desktop-file-utils appstream
  )
fi

# The arm64 build (tools/build-arm64.sh, tests/arm64/): the cross compiler,
# qemu-user to run it, and the arm64 libraries beside the host's (multiarch).
arm64_packages=()
if [ "${1:-test}" = test ]; then
  packages+=(g++-aarch64-linux-gnu qemu-user)
  arm64_packages+=(libsdl2-dev:arm64 libimgui-dev:arm64 libstb-dev:arm64)
fi

# The browser tests drive Debian's Chromium through puppeteer-core, installed
# from the committed lockfile without any browser download.
install_npm_packages() {
  [ "${1:-test}" = test ] || return 0
  local web=$root/tests/web
  if [ -f "$web/node_modules/puppeteer-core/package.json" ] &&
     [ ! "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; then
    return 0
  fi
  if ! command -v npm >/dev/null 2>&1; then
    echo "install-deps: no npm: the browser tests will be skipped (install Debian's npm)" >&2
    return 0
  fi
  echo "Installing the browser tests' npm packages (tests/web/package-lock.json)" >&2
  (cd "$web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error) ||
    echo "install-deps: npm ci failed: the browser tests will be skipped" >&2
}

missing=()
for p in "${packages[@]}" "${arm64_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  install_npm_packages "${1:-test}"
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    sudo_cmd=(sudo)
  else
    echo "Missing packages (${missing[*]}) and no sudo to install them; install them as root." >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
# The :arm64 packages come from the same archive once dpkg knows the
# architecture; apt-get update below then fetches its package lists.
if [ ${#arm64_packages[@]} -gt 0 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo_cmd[@]}" dpkg --add-architecture arm64
fi
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q || true
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
if [ "${1:-test}" = test ] && ! command -v npm >/dev/null 2>&1; then
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends npm || true
fi
install_npm_packages "${1:-test}"
