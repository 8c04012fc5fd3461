#!/usr/bin/env bash
# The web release as a viewer gets it: tools/release/web-zip.sh writes the
# zip (building the page into BUILD_WEB_DIR first, which ./test has done),
# the zip is unpacked, and its index.html is opened from disk in Chromium.
#   web_zip.sh BUILD_WEB_DIR
# Reports the test skipped (77) without emscripten or node.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$1
for tool in emcmake node python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: no $tool"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/tools/release/web-zip.sh" "$build" "$work/out" >/dev/null
version=$("$root/tools/release/version.sh")
written=$(ls "$work/out")
if [ "$written" != "tarnis-$version-web.zip" ]; then
  echo "web-zip.sh wrote '$written' into its folder, not tarnis-$version-web.zip alone" >&2
  exit 1
fi
python3 -m zipfile -e "$work/out/$written" "$work/unpacked"
exec node "$here/zip.test.mjs" "$work/unpacked/tarnis-$version-web"
