#!/usr/bin/env bash
# The web build's capture tool under node against a golden digest file: the
# browser build's frames and sound, bit for bit.
#   capture_golden.sh BUILD_WEB_DIR GOLDEN
# Reports the test skipped (77) without node or without the web build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
golden=$2
if ! command -v node >/dev/null 2>&1; then
  echo "SKIPPED: no node (Debian package nodejs)"
  exit 77
fi
if [ ! -f "$build/tarnis-capture.js" ]; then
  echo "SKIPPED: no web build in $build (tools/build-web.sh makes it)"
  exit 77
fi
# Debian's emscripten 3.1.6 writes code that node 20 runs only without its fetch.
exec "$here/../golden/check_digests.sh" "$golden" node --no-experimental-fetch "$build/tarnis-capture.js"
