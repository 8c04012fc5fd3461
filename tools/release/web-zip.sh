#!/usr/bin/env bash
# Writes the web release, OUT_DIR/tarnis-VERSION-web.zip, and nothing else
# into OUT_DIR:
#   tools/release/web-zip.sh BUILD_DIR OUT_DIR
# It builds the page into BUILD_DIR first (tools/build-web.sh). The zip holds
# one folder, tarnis-VERSION-web/, which any static host serves as it is and
# whose index.html also plays opened from disk: index.html, tarnis.js and
# tarnis-plain.js (each with its wasm inside), LICENSE, and in notices/ the
# licences of what the wasm and its runtime carry. Its bytes depend on the
# commit only: the time is SOURCE_DATE_EPOCH (by default the commit's).
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: web-zip.sh BUILD_DIR OUT_DIR" >&2
  exit 64
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$(mkdir -p "$1" && cd "$1" && pwd)
out_dir=$(mkdir -p "$2" && cd "$2" && pwd)
version=$("$root/tools/release/version.sh")
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)
fi
export SOURCE_DATE_EPOCH
"$root/tools/build-web.sh" "$build_dir"

name=tarnis-$version-web
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/notices"
cp "$build_dir/index.html" "$build_dir/tarnis.js" "$build_dir/tarnis-plain.js" "$stage/"
cp "$root/LICENSE" "$stage/"
for notice in stb emscripten musl llvm-runtime; do
  cp "$root/packaging/notices/$notice.txt" "$stage/notices/"
done
chmod -R u=rwX,go=rX "$stage"
python3 "$root/tools/release/zip_tree.py" "$stage" "$out_dir/$name.zip" "$name"
echo "$out_dir/$name.zip"
