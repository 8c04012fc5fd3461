#!/usr/bin/env bash
# Makes the Debian package of the Linux programs:
#   tools/release/deb.sh BUILD_DIR ARCH OUT_DIR [ICON_DIR]
# BUILD_DIR holds tarnis, tarnis-capture and tarnis-music built for ARCH
# (amd64 or arm64). ICON_DIR holds the hicolor icons cut from the show
# (default BUILD_DIR/icons/hicolor, made by a native build's tarnis_icons; a
# cross build cannot run its capture tool and takes a native build's).
# Writes OUT_DIR/tarnis_VERSION_ARCH.deb and nothing else there. The same
# binaries give the same bytes: every time is SOURCE_DATE_EPOCH (the commit's
# when it is unset), members are sorted, owned by root, with fixed modes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
die() { echo "deb.sh: $*" >&2; exit 1; }

[ $# -eq 3 ] || [ $# -eq 4 ] || { echo "usage: deb.sh BUILD_DIR ARCH OUT_DIR [ICON_DIR]" >&2; exit 64; }
build=$(cd "$1" && pwd) || die "no build folder $1"
arch=$2
mkdir -p "$3"
out=$(cd "$3" && pwd)
icons=${4:-$build/icons/hicolor}
case $arch in
  amd64) strip=strip machine='X86-64' ;;
  arm64) strip=aarch64-linux-gnu-strip machine='AArch64' ;;
  *) die "no package for the architecture '$arch' (amd64 or arm64)" ;;
esac
command -v "$strip" >/dev/null || die "$strip not found"
for tool in dpkg-deb dpkg-shlibdeps dpkg-architecture readelf; do
  command -v $tool >/dev/null || die "$tool not found (Debian's dpkg-dev, binutils)"
done
programs=(tarnis tarnis-capture tarnis-music)
for p in "${programs[@]}"; do
  [ -x "$build/$p" ] || die "no program $build/$p"
  readelf -h "$build/$p" | grep -q "Machine:.*$machine" || die "$build/$p is not built for $arch"
done
[ -d "$icons" ] || die "no icons in $icons (the native build's target tarnis_icons makes them)"

version=$("$root/tools/release/version.sh")
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct) || die "no SOURCE_DATE_EPOCH and no commit to take it from"
fi
export SOURCE_DATE_EPOCH
# Everything below must not depend on the caller's locale, zone or umask.
export LC_ALL=C TZ=UTC
umask 022

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pkg=$work/tarnis
doc=$pkg/usr/share/doc/tarnis
mkdir -p "$pkg/DEBIAN" "$pkg/usr/bin" "$doc" "$pkg/usr/share/applications" "$pkg/usr/share/metainfo" \
         "$pkg/usr/share/man/man1" "$pkg/usr/share/man/man6"

# The programs, without symbols or the compiler's notes (as Debian's own
# packages strip executables).
for p in "${programs[@]}"; do
  "$strip" --remove-section=.comment --remove-section=.note -o "$pkg/usr/bin/$p" "$build/$p"
done

packaging=$root/packaging
cp "$packaging/org.tarnis.Tarnis.desktop" "$pkg/usr/share/applications/"
sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$(date -u -d "@$SOURCE_DATE_EPOCH" +%F)/" \
    "$packaging/org.tarnis.Tarnis.metainfo.xml.in" >"$pkg/usr/share/metainfo/org.tarnis.Tarnis.metainfo.xml"
for size_dir in "$icons"/*x*; do
  [ -f "$size_dir/apps/org.tarnis.Tarnis.png" ] || continue
  mkdir -p "$pkg/usr/share/icons/hicolor/$(basename "$size_dir")/apps"
  cp "$size_dir/apps/org.tarnis.Tarnis.png" "$pkg/usr/share/icons/hicolor/$(basename "$size_dir")/apps/"
done
# gzip -n: no name or time in the header.
for page in "$packaging"/man/*.[0-9]; do
  gzip -9n <"$page" >"$pkg/usr/share/man/man${page##*.}/$(basename "$page").gz"
done
cp "$packaging/deb/copyright" "$doc/copyright"
sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$(date -u -R -d "@$SOURCE_DATE_EPOCH")/" \
    "$packaging/deb/changelog.in" | gzip -9n >"$doc/changelog.gz"
if [ -f "$packaging/deb/lintian-overrides" ]; then
  mkdir -p "$pkg/usr/share/lintian/overrides"
  cp "$packaging/deb/lintian-overrides" "$pkg/usr/share/lintian/overrides/tarnis"
fi

# Depends from the libraries the programs need, with the versions their
# packages' symbol files ask for (the cross architecture's through multiarch).
mkdir -p "$work/src/debian"
printf 'Source: tarnis\n\nPackage: tarnis\nArchitecture: any\n' >"$work/src/debian/control"
depends=$(cd "$work/src" && dpkg-architecture -a"$arch" -c dpkg-shlibdeps -O \
            "${programs[@]/#/-e$pkg/usr/bin/}" 2>"$work/shlibdeps.err" | sed -n 's/^shlibs:Depends=//p') ||
  { cat "$work/shlibdeps.err" >&2; die "dpkg-shlibdeps failed"; }
[ -n "$depends" ] || { cat "$work/shlibdeps.err" >&2; die "dpkg-shlibdeps found no dependencies"; }

# Modes and times fixed whatever the checkout's were.
find "$pkg" -type d -exec chmod 0755 {} +
find "$pkg" -type f -exec chmod 0644 {} +
chmod 0755 "${programs[@]/#/$pkg/usr/bin/}"

(cd "$pkg" && find usr -type f | sort | xargs md5sum) >"$pkg/DEBIAN/md5sums"
# Installed-Size as dpkg-gencontrol counts it: each file's size in KiB rounded
# up, and one for each folder.
installed_size=$(cd "$pkg" && find usr \( -type f -printf '%s\n' \) -o \( -type d -printf '1024\n' \) |
                 awk '{ kib += int(($1 + 1023) / 1024) } END { print kib }')
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@DEPENDS@/$depends/" \
    -e "s/@INSTALLED_SIZE@/$installed_size/" "$packaging/deb/control.in" >"$pkg/DEBIAN/control"
chmod 0644 "$pkg/DEBIAN/md5sums" "$pkg/DEBIAN/control"
find "$pkg" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

deb=$out/tarnis_${version}_${arch}.deb
# One compressor thread: xz's output depends on how many threads it splits
# the data for.
dpkg-deb --root-owner-group -Zxz -z9 --threads-max=1 --build "$pkg" "$deb.tmp" >/dev/null
mv "$deb.tmp" "$deb"
echo "$deb"
