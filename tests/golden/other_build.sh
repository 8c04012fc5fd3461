#!/usr/bin/env bash
# Builds the capture program in another configuration (another optimisation
# level, another compiler) into a tree of its own and checks the golden
# digests with it: the show's numbers must not depend on how it was built.
# Usage: other_build.sh SOURCE_DIR TREE GOLDEN [CMAKE_ARGS...]
set -euo pipefail
src=$1
tree=$2
golden=$3
shift 3
cmake -S "$src" -B "$tree" "$@" >/dev/null
cmake --build "$tree" --target tarnis-capture --parallel "$(nproc)" >/dev/null
"$src/tests/golden/check_digests.sh" "$golden" "$tree/tarnis-capture"
