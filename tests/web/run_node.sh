#!/usr/bin/env bash
# Runs a node script of the browser tests, or reports the test skipped (77)
# when there is no node to run it.
set -euo pipefail
if ! command -v node >/dev/null 2>&1; then
  echo "SKIPPED: no node (Debian package nodejs)"
  exit 77
fi
exec node "$@"
