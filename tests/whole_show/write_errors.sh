#!/usr/bin/env bash
# Output that cannot be written is an error, never a success: the player's
# --help and --version into a full or a closed standard output end with 74
# and a line on standard error; the capture tool's --help likewise ends with
# 1, and so does a digest or sound file on a full device, whether a write
# fails on the way (a long recording) or only the close (a short one, all of
# it still in the stream's buffer).
#   write_errors.sh TARNIS TARNIS_CAPTURE
set -uo pipefail
tarnis=$1
capture=$2
bad=0
# check WANT_CODE MESSAGE_PATTERN REDIRECTION PROGRAM ARGS...
check() {
  local want=$1 pattern=$2 redirect=$3
  shift 3
  local err code
  case $redirect in
    full) err=$("$@" 2>&1 >/dev/full) ;;
    closed) err=$("$@" 2>&1 >&-) ;;
    none) err=$("$@" 2>&1 >/dev/null) ;;
  esac
  code=$?
  if [ "$code" -ne "$want" ] || ! grep -q -- "$pattern" <<<"$err"; then
    echo "FAILED: $* (stdout $redirect) ended with $code, not $want, saying: $err" >&2
    bad=1
  else
    echo "$* (stdout $redirect): $code, $(head -n1 <<<"$err")"
  fi
}
check 74 "^tarnis: cannot write to standard output: No space left" full "$tarnis" --help
check 74 "^tarnis: cannot write to standard output: No space left" full "$tarnis" --version
check 74 "^tarnis: cannot write to standard output: Bad file descriptor" closed "$tarnis" -h
check 74 "^tarnis: cannot write to standard output: Bad file descriptor" closed "$tarnis" --version
check 1 "^tarnis-capture: cannot write to standard output" full "$capture" --help
# The header, a second of sound and a few frames fit in the buffer: only the close fails.
check 1 "^tarnis-capture: cannot write /dev/full: No space left" none "$capture" --size 320x240 --end 0.05 --quiet --digests /dev/full
check 1 "^tarnis-capture: cannot write /dev/full: No space left" none "$capture" --size 320x240 --end 5 --quiet --digests /dev/full
check 2 "^tarnis-capture: cannot write '/dev/full'" none "$capture" --size 320x240 --end 0.05 --quiet --wav /dev/full
exit $bad
