#!/usr/bin/env bash
# The player's processor use, as the system counts it (user and system time
# of every thread of the process), in a 640x480 window of its own Xvfb server
# without a sound device:
#   playing: 30 s of the 3D short, from show time 10 s on
#   paused:  10 s paused in the 3D short
# and the same 30 s with --unthrottled for comparison. Prints percent of one
# core. Usage: bench/cpu_use.sh [build/tarnis] [extra options for tarnis...]
set -u
tarnis=${1:-build/tarnis}
shift || true
. "$(dirname "$0")/../tests/e2e/x11_helpers.sh"
start_xvfb 97 1024x768
tick=$(getconf CLK_TCK)

# cpu_of SECONDS: percent of one core the show used over the next SECONDS.
cpu_of() {
  local u1 s1 u2 s2 t1 t2
  read -r u1 s1 < <(awk '{print $14, $15}' "/proc/$show_pid/stat")
  t1=$(date +%s%N)
  sleep "$1"
  read -r u2 s2 < <(awk '{print $14, $15}' "/proc/$show_pid/stat")
  t2=$(date +%s%N)
  awk -v c=$((u2 + s2 - u1 - s1)) -v hz="$tick" -v ns=$((t2 - t1)) 'BEGIN { printf "%.1f", 100 * c / hz / (ns / 1e9) }'
}

# run LABEL OPTIONS...: the show from show time 10 s; 30 s of it measured.
run() {
  local label=$1 window
  shift
  SDL_AUDIODRIVER=dummy "$tarnis" --size 640x480 --windowed --start 10 "$@" >"$work/out" 2>&1 &
  show_pid=$!
  window=$(wait_window '^Tarnis Win32 by ombry/Veldane$' 20) || fail "no show window"
  sleep 1
  echo "$label: $(cpu_of 30) % of one core over 30 s of the 3D short"
  if [ "$label" = paced ]; then
    xdotool mousemove --window "$window" 50 50
    xdotool windowfocus "$window" 2>/dev/null
    xdotool key space
    sleep 1
    echo "paused: $(cpu_of 10) % of one core over 10 s"
  fi
  kill "$show_pid"
  wait "$show_pid" 2>/dev/null
  show_pid=
}

run paced "$@"
run unthrottled --unthrottled "$@"
