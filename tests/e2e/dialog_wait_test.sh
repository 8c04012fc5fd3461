#!/usr/bin/env bash
# Runs the setup dialog's wait check (tests/e2e/dialog_wait/) in an Xvfb
# server of its own, without a window manager.
set -u
work=$(mktemp -d)
. "$(dirname "$0")/x11_helpers.sh"
cleanup() {
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
start_xvfb 98 640x480
"$1"
