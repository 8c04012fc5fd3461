#!/usr/bin/env bash
# Runs the setup dialog's wait check (tests/e2e/dialog_wait/) in an Xvfb
# server of its own, without a window manager.
set -u
. "$(dirname "$0")/x11_helpers.sh"
start_xvfb 98 640x480
"$1"
