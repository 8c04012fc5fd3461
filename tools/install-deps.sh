#!/usr/bin/env bash
# Installs the Debian packages Tarnis needs, when any is missing:
#   install-deps.sh run    what building and playing the show needs
#   install-deps.sh test   that, and everything the tests, tools and benchmarks use
# Non-interactive; uses sudo when not run as root.
set -euo pipefail

packages=(build-essential cmake pkg-config libsdl2-dev libimgui-dev)
if [ "${1:-test}" = test ]; then
  packages+=(
    clang libclang-rt-14-dev python3 libgtest-dev libbenchmark-dev libpng-dev libstb-dev
    libopenmpt-dev openmpt123
    xvfb xdotool x11-utils imagemagick valgrind ffmpeg sox fonts-dejavu-core
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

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
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q || true
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
