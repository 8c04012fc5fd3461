#!/usr/bin/env bash
# Checks of the Debian packages that tools/release/deb.sh makes:
#   deb_test.sh pack BUILD_DIR ARCH OUT_DIR [ICON_DIR]
#       makes OUT_DIR/tarnis_VERSION_ARCH.deb (skipped with 77 when BUILD_DIR
#       has no programs yet or the architecture's strip is missing)
#   deb_test.sh lint OUT_DIR ARCH
#       lintian with no error and no warning beyond those overridden beside
#       the packaging, the desktop entry through desktop-file-validate, the
#       metainfo through appstreamcli, the control fields (and, for amd64, the
#       player's --version), and exactly the files the package must hold, its
#       programs built for ARCH and stripped, its icons at their sizes
#   deb_test.sh man OUT_DIR
#       every option that a program of the unpacked amd64 package names in
#       its --help is described on the man page the package carries for it
#   deb_test.sh golden OUT_DIR GOLDEN
#       the unpacked amd64 package's tarnis-capture gives the golden digests
#   deb_test.sh jumps OUT_DIR arm64 GOLDEN
#       the unpacked arm64 package's tarnis-capture, under qemu-aarch64 with
#       the arm64 libraries of this machine, gives the golden frames after
#       jumps into every phase (tests/golden/check_jumps.sh)
#   deb_test.sh window OUT_DIR
#       its player passes the dialog-and-window case under Xvfb
#   deb_test.sh same OUT_DIR BUILD_DIR
#       packing the same programs again, copied to another folder with other
#       file times, from another folder, umask and zone, gives the same bytes
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mode=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
version=$("$root/tools/release/version.sh")

# The package that the pack step wrote into OUT_DIR for ARCH, unpacked.
unpack() {
  deb=$1/tarnis_${version}_$2.deb
  [ -f "$deb" ] || { echo "no package $deb (the pack step was skipped or failed)"; exit 77; }
  dpkg-deb -x "$deb" "$work/root"
}

case $mode in
pack)
  build=$1 arch=$2 out=$3
  # A package of an earlier run must not stand in for one not made now.
  rm -rf "$out"
  for p in tarnis tarnis-capture tarnis-music; do
    [ -x "$build/$p" ] || { echo "no $build/$p: that build is not there yet"; exit 77; }
  done
  [ "$arch" = amd64 ] || command -v aarch64-linux-gnu-strip >/dev/null ||
    { echo "no aarch64-linux-gnu-strip (binutils-aarch64-linux-gnu)"; exit 77; }
  "$root/tools/release/deb.sh" "$@"
  ;;

lint)
  out=$1 arch=$2
  unpack "$out" "$arch"
  lintian --fail-on error,warning "$deb" 2>/dev/null | tee "$work/lintian" ||
    fail "lintian reports errors or warnings"
  desktop-file-validate "$work/root/usr/share/applications/org.tarnis.Tarnis.desktop" ||
    fail "desktop-file-validate refuses the desktop entry"
  appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.tarnis.Tarnis.metainfo.xml" ||
    fail "appstreamcli refuses the metainfo"
  grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"/>" \
    "$work/root/usr/share/metainfo/org.tarnis.Tarnis.metainfo.xml" || fail "the metainfo's release is not $version with a date"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture is not $arch"
  # Depends as dpkg-shlibdeps found it: the C and C++ runtimes and SDL2 at least.
  depends=$(dpkg-deb -f "$deb" Depends)
  for lib in libc6 libstdc++6 libsdl2-2.0-0; do
    [[ $depends == *"$lib ("* ]] || fail "Depends ($depends) lacks $lib"
  done
  (cd "$work/root" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/files"
  {
    printf '%s\n' usr/bin/tarnis usr/bin/tarnis-capture usr/bin/tarnis-music \
      usr/share/applications/org.tarnis.Tarnis.desktop usr/share/metainfo/org.tarnis.Tarnis.metainfo.xml \
      usr/share/doc/tarnis/copyright usr/share/doc/tarnis/changelog.gz \
      usr/share/man/man6/tarnis.6.gz usr/share/man/man1/tarnis-capture.1.gz usr/share/man/man1/tarnis-music.1.gz
    for s in 16 22 24 32 48 64 128 256; do echo "usr/share/icons/hicolor/${s}x$s/apps/org.tarnis.Tarnis.png"; done
    if [ -f "$root/packaging/deb/lintian-overrides" ]; then echo usr/share/lintian/overrides/tarnis; fi
  } | sort >"$work/want"
  diff "$work/want" "$work/files" >&2 || fail "the package's files differ from the list above (< wanted, > found)"
  case $arch in amd64) machine=X86-64 ;; arm64) machine=AArch64 ;; esac
  for p in tarnis tarnis-capture tarnis-music; do
    readelf -h "$work/root/usr/bin/$p" | grep -q "Machine:.*$machine" || fail "usr/bin/$p is not a $arch program"
    [ -z "$(readelf -S "$work/root/usr/bin/$p" | grep -E '\.symtab|\.debug')" ] || fail "usr/bin/$p is not stripped"
  done
  # The player's --version and the package's Version come from the same line.
  if [ "$arch" = amd64 ]; then
    got=$("$work/root/usr/bin/tarnis" --version) || fail "tarnis --version failed"
    [ "$got" = "tarnis $version" ] || fail "tarnis --version says '$got', the package is $version"
  fi
  for s in 16 22 24 32 48 64 128 256; do
    got=$(identify -format '%wx%h' "$work/root/usr/share/icons/hicolor/${s}x$s/apps/org.tarnis.Tarnis.png") ||
      fail "the ${s}x$s icon is not a picture"
    [ "$got" = "${s}x$s" ] || fail "the ${s}x$s icon is $got"
  done
  echo "tarnis_${version}_$arch.deb: lintian, desktop entry, metainfo, control and $(wc -l <"$work/files") files as listed"
  ;;

man)
  unpack "$1" amd64
  bad=0
  for page in "$work"/root/usr/share/man/man*/*.gz; do
    name=$(basename "$page" | sed 's/\.[0-9]\.gz$//')
    # The options a program names in its usage (some print it on standard
    # error); each must be the subject of a line of the page's roff, where
    # "\-" is a hyphen.
    options=$("$work/root/usr/bin/$name" --help 2>&1 | grep -o -- '--[a-z][a-z0-9-]*' | sort -u) || true
    [ -n "$options" ] || fail "$name --help names no option"
    zcat "$page" | grep '^\.' | sed 's/\\-/-/g' >"$work/roff"
    for o in $options; do
      if ! grep -qE -- "(^|[^a-z0-9-])$o([^a-z0-9-]|$)" "$work/roff"; then
        echo "$name: $o is in --help but not on $(basename "$page")" >&2
        bad=1
      fi
    done
    echo "$name: $(echo $options | wc -w) options of --help on its page"
  done
  [ $bad -eq 0 ] || fail "options missing from the man pages"
  ;;

golden)
  unpack "$1" amd64
  "$root/tests/golden/check_digests.sh" "$2" "$work/root/usr/bin/tarnis-capture"
  ;;

jumps)
  command -v qemu-aarch64 >/dev/null || { echo "no qemu-aarch64 (qemu-user)"; exit 77; }
  unpack "$1" "$2"
  printf '#!/bin/sh\nexec qemu-aarch64 "%s" "$@"\n' "$work/root/usr/bin/tarnis-capture" >"$work/capture"
  chmod +x "$work/capture"
  "$root/tests/golden/check_jumps.sh" "$3" "$work/capture"
  ;;

window)
  unpack "$1" amd64
  "$root/tests/e2e/window_test.sh" "$work/root/usr/bin/tarnis" basic
  ;;

same)
  out=$1 build=$2
  first=$out/tarnis_${version}_amd64.deb
  [ -f "$first" ] || { echo "no package $first (the pack step was skipped or failed)"; exit 77; }
  mkdir -p "$work/other build"
  for p in tarnis tarnis-capture tarnis-music; do cp "$build/$p" "$work/other build/"; done
  cp -r "$build/icons/hicolor" "$work/other build/icons"
  touch -d '2001-02-03 04:05:06' "$work/other build"/*
  (cd "$work" && umask 077 && TZ=Pacific/Chatham LC_ALL=C.UTF-8 \
     "$root/tools/release/deb.sh" "$work/other build" amd64 "$work/again" "$work/other build/icons") >/dev/null
  cmp "$first" "$work/again/tarnis_${version}_amd64.deb" ||
    fail "a second packing of the same programs gives other bytes"
  echo "two packings of the same programs: $(stat -c %s "$first") identical bytes"
  ;;

*)
  echo "deb_test.sh: unknown mode $mode" >&2
  exit 64
  ;;
esac
