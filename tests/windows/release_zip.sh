#!/usr/bin/env bash
# The Windows release zip as a viewer gets it:
#   release_zip.sh WINDOWS_BUILD SOURCE_DIR UNPACKED
# packs WINDOWS_BUILD with tools/release/windows-zip.sh, twice, and unpacks
# the zip into UNPACKED, where the Wine cases then take tarnis.exe and the
# tools from. Checks: the two packings are the same bytes; the zip holds
# exactly the programs, the licence, README.txt and the notices, the text files
# with CRLF line ends; no executable carries a link time in its PE header or
# the path it was built from or in.
set -euo pipefail
build=$1 source=$2 unpacked=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

version=$("$source/tools/release/version.sh")
name=tarnis-$version-windows-x86_64.zip
started=$(date +%s%N)
"$source/tools/release/windows-zip.sh" "$build" "$work/a" >/dev/null
sleep 1  # a packing that took the clock's time would differ now
"$source/tools/release/windows-zip.sh" "$build" "$work/b" >/dev/null
[ "$(ls "$work/a")" = "$name" ] || fail "the zip's folder holds '$(ls "$work/a")', not $name"
cmp "$work/a/$name" "$work/b/$name" || fail "two packings of the same programs differ"

expected="LICENSE
README.txt
notices/
notices/gcc-runtime.txt
notices/mingw-w64-crt.txt
notices/stb.txt
notices/winpthreads.txt
tarnis-capture.exe
tarnis-music.exe
tarnis.exe"
members=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$work/a/$name")
[ "$members" = "$expected" ] || fail "the zip holds:
$members"

rm -rf "$unpacked"
mkdir -p "$unpacked"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$work/a/$name" "$unpacked"
chmod +x "$unpacked"/*.exe
for text in "$unpacked"/LICENSE "$unpacked"/README.txt "$unpacked"/notices/*.txt; do
  bare=$(tr -d '\r' <"$text" | wc -l)
  ends=$(grep -c $'\r$' "$text" || true)
  [ "$bare" -gt 0 ] && [ "$ends" -eq "$bare" ] || fail "${text#"$unpacked"/}: $ends of $bare lines end in CRLF"
done
head -n1 "$unpacked/LICENSE" | grep -q '^MIT License' || fail "LICENSE does not start with the MIT licence"
grep -q "^Tarnis $version for Windows" "$unpacked/README.txt" || fail "README.txt does not name version $version"
grep -q 'double-click tarnis.exe' "$unpacked/README.txt" || fail "README.txt does not say how to start the show"

for exe in tarnis tarnis-capture tarnis-music; do
  stamp=$(python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
assert data[pe:pe + 4] == b"PE\0\0"
print(struct.unpack_from("<I", data, pe + 8)[0])' "$unpacked/$exe.exe") || fail "$exe.exe is not a PE file"
  [ "$stamp" -eq 0 ] || fail "$exe.exe carries the link time $stamp in its PE header"
  for path in "$(cd "$build" && pwd)" "$(cd "$source" && pwd)"; do
    if strings -a "$unpacked/$exe.exe" | grep -qF "$path"; then fail "$exe.exe holds the path $path"; fi
  done
done
echo "zip: $name, $(stat -c %s "$work/a/$name") bytes, the same on a second packing; unpacked in $(((($(date +%s%N) - started) / 1000000))) ms"
