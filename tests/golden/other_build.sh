#!/usr/bin/env bash
# Builds the capture program in another configuration (another optimisation
# level, another compiler, the plain paths without SIMD) into a tree of its
# own and checks golden digests with it: the show's numbers must not depend
# on how it was built.
# Usage: other_build.sh SOURCE_DIR TREE GOLDEN... [CMAKE_ARGS...]
# (the arguments after TREE that end in .digests are the golden files).
set -euo pipefail
src=$1
tree=$2
shift 2
goldens=()
while [ $# -gt 0 ] && [[ $1 == *.digests ]]; do
  goldens+=("$1")
  shift
done
[ ${#goldens[@]} -gt 0 ] || { echo "other_build.sh: no golden digest file given" >&2; exit 2; }
cmake -S "$src" -B "$tree" "$@" >/dev/null
cmake --build "$tree" --target tarnis-capture --parallel "$(nproc)" >/dev/null
status=0
for golden in "${goldens[@]}"; do
  "$src/tests/golden/check_digests.sh" "$golden" "$tree/tarnis-capture" || status=1
done
exit $status
