# Helpers for tests that drive a program in its own Xvfb server with real
# input. Sourced by the scripts beside it, tests/windows/ and tests/arm64/.
# Sourcing gives the caller a scratch directory $work and fail MESSAGE, which
# also shows what the program wrote to $work/out; the caller keeps the program
# it started in $show_pid. On exit the program, the X server and $work go; a
# caller with more to end defines end_case, which runs first.

work=$(mktemp -d)
show_pid=
xvfb_pid=
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null
  if declare -F end_case >/dev/null; then end_case; fi
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/out" ] && sed 's/^/  tarnis: /' "$work/out" >&2
  exit 1
}
xvfb_lock="${TMPDIR:-/tmp}/tarnis-e2e-xvfb.lock"

# start_xvfb NUMBER WxH: an X server of its own on display NUMBER (or the next
# free one ten further on), kept once a client can connect. The check and the
# start happen under a lock shared by every test, so that servers of tests
# running side by side, or one still shutting down, never share a number.
# Without -noreset the server resets whenever its last client leaves, and
# refuses connections meanwhile.
start_xvfb() {
  local n=$1
  exec 9>"$xvfb_lock"
  flock 9
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 10)); done
  Xvfb ":$n" -screen 0 "$2x24" -nolisten tcp -noreset 2>"$work/xvfb.log" 9>&- &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 200); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
  flock -u 9
  exec 9>&-
  xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
}

# stop_xvfb: ends the server under the lock (a server still shutting down
# removes its socket files late; the next one must not take its number first).
stop_xvfb() {
  [ -n "$xvfb_pid" ] || return 0
  exec 9>"$xvfb_lock"
  flock 9
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  exec 9>&-
  xvfb_pid=
}

# wait_window NAME SECONDS: prints the id of the first mapped window of that name.
wait_window() {
  local end=$((SECONDS + $2)) id
  while [ $SECONDS -le $end ]; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.05
  done
  return 1
}

# wait_exit SECONDS: waits for the program to end and sets code to its exit
# code; false when it is still running after that time.
wait_exit() {
  local end
  end=$(($(date +%s%N) + $1 * 1000000000))
  while kill -0 "$show_pid" 2>/dev/null; do
    if [ "$(date +%s%N)" -gt "$end" ]; then return 1; fi
    sleep 0.02
  done
  wait "$show_pid"
  code=$?
  show_pid=
}

click() {
  xdotool mousemove --window "$1" "$2" "$3"
  sleep 0.15
  xdotool click 1
  sleep 0.25
}

geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'
}

press_escape() {
  xdotool mousemove --window "$1" 50 50
  xdotool windowfocus "$1" 2>/dev/null
  xdotool key Escape
}

# capture_frame WINDOW FILE: captures the first frame that is not black
# (early in the intro, whose first picture stays put for over a second), or
# after a few seconds whatever the window shows.
capture_frame() {
  local end=$((SECONDS + 8)) max
  while [ $SECONDS -le $end ]; do
    if import -window "$1" "$2" 2>/dev/null; then
      max=$(convert "$2" -format '%[fx:maxima]' info: 2>/dev/null)
      [ -n "$max" ] && [ "$max" != "0" ] && return 0
    fi
    sleep 0.05
  done
  import -window "$1" "$2" || fail "cannot capture the window"
}

# max_in FILE GEOMETRY: the brightest channel value inside a crop, 0..1.
max_in() {
  convert "$1" -crop "$2" +repage -format '%[fx:maxima]' info:
}

# stat_of FILE: "mean unique" of a frame (mean 0..1 over all channels, distinct colours).
stat_of() {
  convert "$1" -format '%[fx:mean] %k' info:
}

# escape_ends_show WINDOW: once the show is on screen (so that the second
# measures the show's answer and not the start-up), Escape ends it with 0
# within a second.
escape_ends_show() {
  capture_frame "$1" "$work/frame.png"
  sleep 0.5
  kill -0 "$show_pid" 2>/dev/null || fail "the show ended by itself in its first second"
  press_escape "$1"
  wait_exit 1 || fail "Escape did not end the show within a second"
  [ "$code" -eq 0 ] || fail "Escape ended the show with $code, not 0"
}

# lit_room_stats FILE: "mean unique lit" of a frame, lit being the share of
# pixels above 4 % grey; lit_room STATS: whether they show the lit room.
lit_room_stats() {
  local mean unique lit
  read -r mean unique < <(stat_of "$1")
  lit=$(convert "$1" -colorspace gray -threshold 4% -format '%[fx:mean]' info:)
  echo "$mean $unique $lit"
}
lit_room() {
  awk -v m="$1" -v u="$2" -v l="$3" 'BEGIN { exit !(m > 0.04 && u > 2000 && l > 0.5) }'
}

# room_is_lit FILE: the 3D short's lit room, not black and not one colour.
room_is_lit() {
  local stats
  stats=$(lit_room_stats "$1")
  # shellcheck disable=SC2086
  lit_room $stats || {
    read -r mean unique lit <<<"$stats"
    fail "$2: the 3D short does not show a lit room (mean $mean, $unique colours, $lit of it lit)"
  }
}

# intro_is_shown FILE: the first window of the backdrop, 96 x 80 virtual
# pixels at (101, 160) of a 640x480 frame, on black.
intro_is_shown() {
  local mean unique
  [ "$(max_in "$1" 640x300+0+0)" = "0" ] || fail "$2: the intro is not black above its picture"
  read -r mean unique < <(convert "$1" -crop 190x158+203+321 +repage -format '%[fx:mean] %k' info:)
  awk -v m="$mean" -v u="$unique" 'BEGIN { exit !(m > 0.05 && u > 50) }' ||
    fail "$2: the intro picture is missing (mean $mean, $unique colours)"
}

# plays_intro_then_room WINDOW: a 640x480 client area showing the intro
# picture, the lit room three seconds into the 3D short, and Escape ending
# the show with 0 within a second.
plays_intro_then_room() {
  local opened=$SECONDS x y w h
  read -r x y w h < <(geometry "$1")
  [ "$w" -eq 640 ] && [ "$h" -eq 480 ] || fail "client area ${w}x$h, not 640x480"
  capture_frame "$1" "$work/intro.png"
  intro_is_shown "$work/intro.png" windowed
  # The 3D short from show time 8 s on; look at it from three seconds in
  # (past the title's fade), again and again while a loaded machine is still
  # starting it, for at most half a minute.
  while [ $((SECONDS - opened)) -lt 11 ]; do sleep 0.2; done
  local stats=
  while :; do
    kill -0 "$show_pid" 2>/dev/null || fail "the show ended early (without sound it must go on)"
    import -window "$1" "$work/room.png" || fail "cannot capture the 3D short"
    stats=$(lit_room_stats "$work/room.png")
    # shellcheck disable=SC2086
    lit_room $stats && break
    [ $((SECONDS - opened)) -lt 40 ] || break
    sleep 0.5
  done
  room_is_lit "$work/room.png" windowed
  press_escape "$1"
  wait_exit 1 || fail "Escape did not end the show within a second"
  [ "$code" -eq 0 ] || fail "Escape ended the show with $code, not 0"
}

# cpu_ticks PID: the process's processor time so far, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# cpu_share PID SECONDS: the process's processor use over that time, in
# percent of a core.
cpu_share() {
  local before after started elapsed_ms hz
  hz=$(getconf CLK_TCK)
  before=$(cpu_ticks "$1") started=$(date +%s%N)
  sleep "$2"
  after=$(cpu_ticks "$1") elapsed_ms=$((($(date +%s%N) - started) / 1000000))
  echo $(((after - before) * 100000 / hz / elapsed_ms))
}
