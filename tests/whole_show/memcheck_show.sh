#!/usr/bin/env bash
# Valgrind's memcheck over the intro and the first eight seconds of the 3D short.
set -euo pipefail
capture=$1
valgrind --quiet --error-exitcode=1 --track-origins=no \
  "$capture" --size 320x240 --fps 5 --end 16 --quiet
echo "memcheck: no errors"
