#!/usr/bin/env bash
# Builds every release of the show from this checkout and writes them into
# dist/, asking nothing:
#   tools/release.sh            dist/tarnis_VERSION_amd64.deb, tarnis_VERSION_arm64.deb,
#                               tarnis-VERSION-windows-x86_64.zip, tarnis-VERSION-web.zip
#                               and SHA256SUMS over them
#   tools/release.sh --check    makes the releases twice, from two clones of this
#                               commit in other folders, one after the other, and
#                               fails unless both give the same bytes
# The builds go into build-release/ from nothing, every time. Each file's bytes
# depend on the commit only: SOURCE_DATE_EPOCH is the commit's time, and no
# folder, owner, zone or clock of the machine gets into them. TARNIS_JOBS sets
# the compile jobs of each build (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
die() { echo "release: $*" >&2; exit 1; }

if [ "${1:-}" = --check ]; then
  commit=$(git rev-parse HEAD)
  [ -z "$(git status --porcelain --untracked-files=no)" ] ||
    echo "release: the checkout has changes that are not committed; the check builds $commit without them" >&2
  work=$(mktemp -d "${TMPDIR:-/tmp}/tarnis-release-check.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  # Two folders of other depths and names, built one after the other: a
  # folder or a time in any file shows as a difference.
  dirs=("$work/one" "$work/second-checkout/tarnis")
  umasks=(022 077)
  zones=(UTC Pacific/Chatham)
  for i in 0 1; do
    git clone -q --no-checkout "$root" "${dirs[$i]}"
    git -C "${dirs[$i]}" checkout -q --detach "$commit"
    start=$SECONDS
    (cd "${dirs[$i]}" && umask "${umasks[$i]}" && TZ=${zones[$i]} tools/release.sh) >"$work/release$i.log" 2>&1 ||
      { tail -30 "$work/release$i.log" >&2; die "the release in ${dirs[$i]} failed (log above)"; }
    echo "release $((i + 1)) of 2 in ${dirs[$i]}: $((SECONDS - start)) s" >&2
  done
  (cd "${dirs[0]}/dist" && ls) >"$work/names0"
  (cd "${dirs[1]}/dist" && ls) >"$work/names1"
  cmp -s "$work/names0" "$work/names1" || { diff "$work/names0" "$work/names1" >&2; die "the two releases hold other files"; }
  bad=0
  while read -r name; do
    if cmp -s "${dirs[0]}/dist/$name" "${dirs[1]}/dist/$name"; then
      printf '  same  %10d  %s\n' "$(stat -c %s "${dirs[0]}/dist/$name")" "$name"
    else
      printf '  DIFF  %10d  %s\n' "$(stat -c %s "${dirs[0]}/dist/$name")" "$name"
      bad=1
    fi
  done <"$work/names0"
  [ $bad -eq 0 ] || die "the two releases of $commit differ (diffoscope shows where)"
  echo "release: two releases of $commit from different folders and times are byte-identical"
  exit 0
fi
[ $# -eq 0 ] || { echo "usage: tools/release.sh [--check]" >&2; exit 64; }

# Every piece must be there: a release without one of its files is no release.
pieces=(tools/build-arm64.sh tools/build-windows.sh tools/release/windows-zip.sh tools/release/web-zip.sh
        tools/release/deb.sh tools/release/version.sh tools/release/zip_tree.py cmake/aarch64-linux-gnu.cmake)
for piece in "${pieces[@]}"; do
  [ -f "$piece" ] || die "$piece is missing: this checkout cannot make every release"
done
commands=(cmake g++ aarch64-linux-gnu-g++ aarch64-linux-gnu-strip x86_64-w64-mingw32-g++-posix emcmake
          dpkg-deb dpkg-shlibdeps python3 sha256sum git)
missing() { for c in "${commands[@]}"; do command -v "$c" >/dev/null || echo "$c"; done; }
if [ -n "$(missing)" ]; then
  echo "release: missing $(missing | tr '\n' ' '); installing the build and test packages" >&2
  tools/install-deps.sh test
  [ -z "$(missing)" ] || die "still missing: $(missing | tr '\n' ' ')"
fi

[ -z "$(git status --porcelain --untracked-files=no 2>/dev/null)" ] ||
  echo "release: the checkout has changes that are not committed: these files are not the commit's" >&2
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) || die "not a git checkout: the release takes its time from the commit"
export SOURCE_DATE_EPOCH
version=$(tools/release/version.sh)
jobs=${TARNIS_JOBS:-$(nproc)}
export TARNIS_JOBS=$jobs
build=$root/build-release
dist=$root/dist
rm -rf "$build" "$dist"
mkdir -p "$build" "$dist"

step_start=$SECONDS
step() {
  echo "release: $1 ($((SECONDS - step_start)) s)" >&2
  step_start=$SECONDS
}

# Linux, amd64: the three programs and the icons (cut from a frame that
# this build's capture tool records).
cmake -S . -B "$build/linux" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/linux" --parallel "$jobs" --target tarnis tarnis-capture tarnis-music tarnis_icons >/dev/null
tools/release/deb.sh "$build/linux" amd64 "$dist" >/dev/null
step "tarnis_${version}_amd64.deb"

tools/build-arm64.sh "$build/arm64" >/dev/null
tools/release/deb.sh "$build/arm64" arm64 "$dist" "$build/linux/icons/hicolor" >/dev/null
step "tarnis_${version}_arm64.deb"

tools/build-windows.sh "$build/windows" >/dev/null
tools/release/windows-zip.sh "$build/windows" "$dist" >/dev/null
step "tarnis-$version-windows-x86_64.zip"

tools/release/web-zip.sh "$build/web" "$dist" >/dev/null
step "tarnis-$version-web.zip"

want=("tarnis_${version}_amd64.deb" "tarnis_${version}_arm64.deb" "tarnis-$version-windows-x86_64.zip"
      "tarnis-$version-web.zip")
[ "$(cd "$dist" && ls | sort)" = "$(printf '%s\n' "${want[@]}" | sort)" ] ||
  die "dist/ holds $(cd "$dist" && ls | tr '\n' ' ')instead of ${want[*]}"
(cd "$dist" && LC_ALL=C sha256sum "${want[@]}" | LC_ALL=C sort -k2) >"$dist/SHA256SUMS.tmp"
mv "$dist/SHA256SUMS.tmp" "$dist/SHA256SUMS"
(cd "$dist" && ls -l "${want[@]}" SHA256SUMS | awk '{printf "  %10d  %s\n", $5, $9}')
echo "release: dist/ of $(git rev-parse --short HEAD) written"
