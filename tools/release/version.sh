#!/usr/bin/env bash
# Prints the show's version, which lives in one place: the project() line of
# the top CMakeLists.txt. The programs' --version, the release files' names and
# the packages' metadata all take it from there.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(tarnis VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$root/CMakeLists.txt")
if [ -z "$version" ]; then
  echo "version.sh: no 'project(tarnis VERSION ...)' line in $root/CMakeLists.txt" >&2
  exit 1
fi
echo "$version"
