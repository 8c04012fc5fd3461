#!/usr/bin/env bash
# Packs the Windows programs of a build into the release zip:
#   tools/release/windows-zip.sh BUILD_DIR OUT_DIR
# writes OUT_DIR/tarnis-VERSION-windows-x86_64.zip (VERSION from
# tools/release/version.sh) holding tarnis.exe, tarnis-capture.exe and
# tarnis-music.exe from BUILD_DIR (tools/build-windows.sh makes them), the
# licence, README.txt on how to play, and under notices/ the licences of the
# libraries the programs carry. Text files get CRLF line ends, for Notepad.
# The members are written by zip_tree.py, in the same bytes on every run; their
# time is SOURCE_DATE_EPOCH, or else the time of the checkout's commit.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: tools/release/windows-zip.sh BUILD_DIR OUT_DIR" >&2
  exit 64
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1 out=$2
version=$("$root/tools/release/version.sh")
for exe in tarnis tarnis-capture tarnis-music; do
  if [ ! -f "$build/$exe.exe" ]; then
    echo "windows-zip: $build/$exe.exe is missing (tools/build-windows.sh $build builds it)" >&2
    exit 1
  fi
done
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git -C "$root" rev-parse --verify -q HEAD >/dev/null; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
cp "$build/tarnis.exe" "$build/tarnis-capture.exe" "$build/tarnis-music.exe" "$stage/"
chmod 0755 "$stage"/*.exe
crlf "$root/LICENSE" "$stage/LICENSE"
mkdir "$stage/notices"
# stb: the pictures' scaling (tarnis.exe) and the capture tool's PNG frames.
# The mingw-w64 runtime and GCC's: inside every executable, linked statically.
for notice in stb mingw-w64-crt winpthreads gcc-runtime; do
  crlf "$root/packaging/notices/$notice.txt" "$stage/notices/$notice.txt"
done
sed "s/@VERSION@/$version/g" >"$stage/README.txt.lf" <<'TEXT'
Tarnis @VERSION@ for Windows (64-bit)
=====================================

A real-time audiovisual show of about two and a half minutes, drawn by the
processor, with its own music.

To play: double-click tarnis.exe. A small dialog asks for the resolution and
whether to play in a window; "Demo" starts the show, "Die" leaves.
Fullscreen takes the screen at the chosen size and gives it back at the end.
The program needs no installation and nothing but Windows: it can be copied
anywhere on its own.

Keys during the show:
  Space          pause and resume
  Left, Right    jump 10 s back or forward
  Home           start over
  M              sound off and on
  Escape         end the show

tarnis-capture.exe records the show's frames (--frames) and sound (--wav),
and tarnis-music.exe writes the music alone to a WAV file; both are command
line tools (run one with --help in a command prompt).

LICENSE is the show's licence; notices\ holds the licences of the libraries
that the programs carry.
TEXT
crlf "$stage/README.txt.lf" "$stage/README.txt"
rm "$stage/README.txt.lf"
find "$stage" -type f ! -name '*.exe' -exec chmod 0644 {} +

mkdir -p "$out"
zip="$out/tarnis-$version-windows-x86_64.zip"
python3 "$root/tools/release/zip_tree.py" "$stage" "$zip"
echo "$zip"
