#!/usr/bin/env bash
# Plays build/tarnis in its own Xvfb server without a window manager, driven
# by real mouse and keyboard input:
#   basic:   "Die" and Escape in the dialog give 255; "320x240" + "Windowed" +
#            "Demo" opens a 320x240 client area at 10,10 with the show's
#            caption; Escape then ends it with 0 within a second.
#   layouts: the same window with each of the six surface layouts forced, so
#            every row converter draws a real window; the frames must match
#            the display's own layout (16-bit ones in their kept bits), and a
#            5-5-5 layout must refuse to open with a message.
#   audio:   the show's sound through SDL's file-writing audio driver: about
#            44 100 stereo 16-bit frames a second, and not silence.
#   show:    "640x480" + "Windowed" + "Demo" with no audio device at all: the
#            intro shows its picture in its place on black, the 3D short
#            shows the lit room (not black, not one colour), Escape gives 0.
#   fullscreen: "Demo" untouched on a 16:9 screen without a 640x480 mode: the
#            whole screen, the 4:3 frame scaled into its middle between black
#            bars; Escape gives 0.
#   player:  the command line: --help and --version print and give 0, bad
#            options give 64 before any display is looked for; --size with
#            --windowed and --start opens the window at once on the 3D
#            short; Space stops the picture and the sound (which fades out
#            and back in, no click) and resumes both; Right in the end
#            pictures ends the show with 0; a sound device that fails is
#            told once and the show goes on.
#   exits:   SIGTERM and SIGINT, their default disposition restored, end the
#            program with 143 and 130, in the dialog, during the show and
#            paused; a SIGINT the program was started with ignored (as a
#            script's background job is) leaves the show running; a frame
#            the display has no memory for ends it with 3, as the working
#            memory's shortage does.
set -u
tarnis=$1
mode=${2:-basic}

export SDL_AUDIODRIVER=dummy
unset WAYLAND_DISPLAY
. "$(dirname "$0")/x11_helpers.sh"

screen_w=1024 screen_h=768
if [ "$mode" = fullscreen ]; then screen_w=1280 screen_h=720; fi
# Each mode has a display number of its own.
case $mode in
  basic) display=91 ;; layouts) display=92 ;; fullscreen) display=93 ;; audio) display=94 ;; show) display=95 ;;
  player) display=96 ;; exits) display=97 ;; *) display=99 ;;
esac
start_xvfb $display ${screen_w}x${screen_h}

# Dialog geometry in pixels (dialog units times two).
DIE_X=194 DIE_Y=103 DEMO_X=40 DEMO_Y=103
COMBO_X=162 COMBO_Y=43 FIRST_ITEM_X=130 FIRST_ITEM_Y=66
CHECK_X=77 CHECK_Y=75
DIALOG_NAME='^Tarnis win32 by ombry/Veldane$'
SHOW_NAME='^Tarnis Win32 by ombry/Veldane$'

start_show() {
  "$tarnis" >"$work/out" 2>&1 &
  show_pid=$!
}

# Answers the dialog with 320x240 windowed and returns the show window's id.
open_small_window() {
  local dialog
  dialog=$(wait_window "$DIALOG_NAME" 20) || fail "no setup dialog"
  click "$dialog" $COMBO_X $COMBO_Y
  click "$dialog" $FIRST_ITEM_X $FIRST_ITEM_Y
  click "$dialog" $CHECK_X $CHECK_Y
  click "$dialog" $DEMO_X $DEMO_Y
  wait_window "$SHOW_NAME" 20 || fail "no show window after Demo"
}

basic() {
  # "Die": 255, and the dialog sat centred on the desktop.
  start_show
  dialog=$(wait_window "$DIALOG_NAME" 20) || fail "no setup dialog"
  read -r x y w h < <(geometry "$dialog")
  [ "$x" -eq $(((screen_w - w) / 2)) ] && [ "$y" -eq $(((screen_h - h) / 2)) ] ||
    fail "dialog at $x,$y (${w}x$h) is not centred on 1024x768"
  click "$dialog" $DIE_X $DIE_Y
  wait_exit 5 || fail "Die did not end the program"
  [ "$code" -eq 255 ] || fail "Die ended with $code, not 255"

  # Escape in the dialog acts as "Die".
  start_show
  dialog=$(wait_window "$DIALOG_NAME" 20) || fail "no setup dialog"
  press_escape "$dialog"
  wait_exit 5 || fail "Escape in the dialog did not end the program"
  [ "$code" -eq 255 ] || fail "Escape in the dialog ended with $code, not 255"

  # 320x240 in a window, then Escape during the show.
  start_show
  window=$(open_small_window)
  read -r x y w h < <(geometry "$window")
  [ "$w" -eq 320 ] && [ "$h" -eq 240 ] || fail "client area ${w}x$h, not 320x240"
  [ "$x" -eq 10 ] && [ "$y" -eq 10 ] || fail "window at $x,$y, not 10,10"
  escape_ends_show "$window"
  echo "basic: Die 255, Escape in the dialog 255, 320x240 window at 10,10, Escape 0"
}

# kept FILE OUT R G B: keeps only the given masks of each 8-bit channel.
kept() {
  convert "$1" -channel R -evaluate And "$3" -channel G -evaluate And "$4" -channel B -evaluate And "$5" +channel "$2"
}

layouts() {
  # Reference: the display's own layout.
  start_show
  window=$(open_small_window)
  capture_frame "$window" "$work/native.png"
  press_escape "$window"
  wait_exit 2 || fail "the native layout did not end on Escape"
  [ "$code" -eq 0 ] || fail "native layout ended with $code"

  for layout in x8r8g8b8 x8b8g8r8 r8g8b8 b8g8r8 r5g6b5 b5g6r5; do
    TARNIS_FORCE_LAYOUT=$layout start_show
    window=$(open_small_window)
    capture_frame "$window" "$work/$layout.png"
    press_escape "$window"
    wait_exit 2 || fail "$layout: Escape did not end the show"
    [ "$code" -eq 0 ] || fail "$layout: ended with $code"
    case $layout in
      r5g6b5 | b5g6r5)
        kept "$work/native.png" "$work/a.png" 248 252 248
        kept "$work/$layout.png" "$work/b.png" 248 252 248 ;;
      *)
        cp "$work/native.png" "$work/a.png"
        cp "$work/$layout.png" "$work/b.png" ;;
    esac
    differing=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1)
    [ "$differing" = "0" ] || fail "$layout: $differing pixels differ from the display's own layout"
    echo "layout $layout: frame matches"
  done

  TARNIS_FORCE_LAYOUT=x1r5g5b5 start_show
  dialog=$(wait_window "$DIALOG_NAME" 20) || fail "no setup dialog"
  click "$dialog" $COMBO_X $COMBO_Y
  click "$dialog" $FIRST_ITEM_X $FIRST_ITEM_Y
  click "$dialog" $CHECK_X $CHECK_Y
  click "$dialog" $DEMO_X $DEMO_Y
  wait_exit 10 || fail "a 5-5-5 layout did not end the program"
  [ "$code" -ne 0 ] || fail "a 5-5-5 layout ended with 0"
  grep -q "cannot open the display" "$work/out" || fail "no message for the 5-5-5 layout"
  echo "layout x1r5g5b5: refused with exit code $code"
}

fullscreen() {
  # Reference: the same frame in a 640x480 window.
  start_show
  dialog=$(wait_window "$DIALOG_NAME" 20) || fail "no setup dialog"
  click "$dialog" $CHECK_X $CHECK_Y
  click "$dialog" $DEMO_X $DEMO_Y
  window=$(wait_window "$SHOW_NAME" 20) || fail "no show window after Demo"
  capture_frame "$window" "$work/window.png"
  press_escape "$window"
  wait_exit 2 || fail "the 640x480 window did not end on Escape"

  start_show
  dialog=$(wait_window "$DIALOG_NAME" 20) || fail "no setup dialog"
  click "$dialog" $DEMO_X $DEMO_Y
  window=$(wait_window "$SHOW_NAME" 20) || fail "no show window after Demo"
  capture_frame "$window" "$work/full.png"
  read -r x y w h < <(geometry "$window")
  [ "$x" -eq 0 ] && [ "$y" -eq 0 ] && [ "$w" -eq 1280 ] && [ "$h" -eq 720 ] ||
    fail "fullscreen window at $x,$y ${w}x$h, not the whole 1280x720 screen"
  # 640x480 scaled to 960x720, centred: bars of 160 columns on each side,
  # and the middle, sampled back to 640x480, is the windowed frame.
  [ "$(max_in "$work/full.png" 160x720+0+0)" = "0" ] || fail "left bar is not black"
  [ "$(max_in "$work/full.png" 160x720+1120+0)" = "0" ] || fail "right bar is not black"
  convert "$work/full.png" -crop 960x720+160+0 +repage -sample 640x480 "$work/middle.png"
  differing=$(compare -metric AE -fuzz 10% "$work/middle.png" "$work/window.png" null: 2>&1)
  [ "${differing%.*}" -lt 3072 ] 2>/dev/null || fail "the scaled frame differs from the window in $differing pixels"
  press_escape "$window"
  wait_exit 1 || fail "Escape did not end the fullscreen show within a second"
  [ "$code" -eq 0 ] || fail "Escape ended the fullscreen show with $code"
  echo "fullscreen: 640x480 scaled into the middle of 1280x720 ($differing pixels off after sampling back), Escape 0"
}

audio() {
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" start_show
  window=$(open_small_window)
  capture_frame "$window" "$work/frame.png"
  local started=$(date +%s%N)
  sleep 3
  press_escape "$window"
  wait_exit 2 || fail "Escape did not end the show"
  [ "$code" -eq 0 ] || fail "the show ended with $code"
  local ms=$((($(date +%s%N) - started) / 1000000))
  local bytes
  bytes=$(stat -c %s "$work/audio.raw" 2>/dev/null || echo 0)
  # 176 400 bytes a second; the device runs ahead by its buffers, and the
  # start-up's first frames come before the clock here.
  local low=$((ms * 176 / 2)) high=$(((ms + 3000) * 177))
  [ "$bytes" -ge "$low" ] && [ "$bytes" -le "$high" ] ||
    fail "$bytes bytes of sound in $ms ms, expected about $((ms * 176))"
  local rms
  rms=$(sox -t raw -r 44100 -e signed -b 16 -c 2 "$work/audio.raw" -n stat 2>&1 | awk '/RMS *amplitude/{print $3}')
  awk -v r="$rms" 'BEGIN { exit !(r > 0.001) }' || fail "the sound is silent (RMS $rms)"
  echo "audio: $bytes bytes in $ms ms, RMS $rms"
}

show() {
  SDL_AUDIODRIVER=none start_show
  dialog=$(wait_window "$DIALOG_NAME" 20) || fail "no setup dialog"
  click "$dialog" $CHECK_X $CHECK_Y
  click "$dialog" $DEMO_X $DEMO_Y
  window=$(wait_window "$SHOW_NAME" 20) || fail "no show window after Demo"
  plays_intro_then_room "$window"
  echo "show: intro picture (mean, colours $(stat_of "$work/intro.png")), lit room ($(stat_of "$work/room.png")), no audio device, Escape 0"
}

# press_key WINDOW KEY: one key press in the show's window.
press_key() {
  xdotool mousemove --window "$1" 50 50
  xdotool windowfocus "$1" 2>/dev/null
  xdotool key "$2"
}

player() {
  local out code_of playing hidden
  # Text asked for goes to standard output with 0.
  "$tarnis" --help >"$work/help" 2>"$work/err"
  [ $? -eq 0 ] && grep -q '^usage: tarnis' "$work/help" && [ ! -s "$work/err" ] || fail "--help"
  "$tarnis" --version >"$work/version" 2>&1
  [ $? -eq 0 ] && grep -q '^tarnis [0-9]' "$work/version" || fail "--version: $(cat "$work/version")"
  # A bad command line is refused before the display is even looked for:
  # without one, the program would otherwise end with 2.
  for args in "--bogus" "--size 10x10 --windowed" "--start 500 --windowed" "--windowed --fullscreen" "--threads"; do
    # shellcheck disable=SC2086
    DISPLAY= "$tarnis" $args >"$work/out" 2>"$work/err"
    code_of=$?
    [ $code_of -eq 64 ] || fail "'$args' ended with $code_of, not 64"
    head -n1 "$work/err" | grep -q '^tarnis: ' && grep -q '^usage: tarnis' "$work/err" ||
      fail "'$args' did not name the problem and show the usage: $(cat "$work/err")"
  done

  # No dialog: the window at once, on the 3D short 21 s into the show.
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" "$tarnis" --size 320x240 --windowed --start 21 \
    >"$work/out" 2>&1 &
  show_pid=$!
  window=$(wait_window "$SHOW_NAME" 20) || fail "no show window for --size 320x240 --windowed"
  read -r x y w h < <(geometry "$window")
  [ "$w" -eq 320 ] && [ "$h" -eq 240 ] || fail "client area ${w}x$h, not 320x240"
  sleep 1
  import -window "$window" "$work/room.png" || fail "cannot capture the window"
  room_is_lit "$work/room.png" "--start 21"

  # Paused, the picture stands still; resumed, it moves on.
  press_key "$window" space
  sleep 0.4
  import -window "$window" "$work/paused1.png"
  sleep 1
  import -window "$window" "$work/paused2.png"
  differing=$(compare -metric AE "$work/paused1.png" "$work/paused2.png" null: 2>&1)
  [ "$differing" = "0" ] || fail "the picture moved while paused ($differing pixels)"
  # Unmapped and mapped again while paused (the server keeps no copy of a
  # window's content), the window shows the held frame again.
  xdotool windowunmap --sync "$window"
  xdotool windowmap --sync "$window"
  sleep 0.6
  import -window "$window" "$work/uncovered.png"
  differing=$(compare -metric AE "$work/paused2.png" "$work/uncovered.png" null: 2>&1)
  [ "$differing" = "0" ] || fail "the held frame was not shown again in the uncovered window ($differing pixels)"
  press_key "$window" space
  sleep 0.5
  import -window "$window" "$work/resumed.png"
  differing=$(compare -metric AE "$work/paused2.png" "$work/resumed.png" null: 2>&1)
  [ "${differing%.*}" -gt 100 ] 2>/dev/null || fail "the picture did not move on after the pause ($differing pixels)"
  # Playing, then unmapped (as a minimised window is): nothing is drawn, so
  # the program rests; mapped again, it shows the room where the show is by
  # then.
  playing=$(cpu_share "$show_pid" 2)
  xdotool windowunmap --sync "$window"
  sleep 0.3
  hidden=$(cpu_share "$show_pid" 2)
  # At 320x240 a paced show takes only some 10 % of a core: what an unmapped
  # one takes is judged against that.
  [ "$hidden" -le 2 ] || [ $((hidden * 3)) -le "$playing" ] ||
    fail "unmapped, the show takes $hidden % of a core (playing, $playing %): it still draws"
  xdotool windowmap --sync "$window"
  sleep 0.6
  kill -0 "$show_pid" 2>/dev/null || fail "the show ended while unmapped"
  import -window "$window" "$work/back.png"
  room_is_lit "$work/back.png" "mapped again"
  differing=$(compare -metric AE "$work/resumed.png" "$work/back.png" null: 2>&1)
  [ "${differing%.*}" -gt 100 ] 2>/dev/null || fail "mapped again, the picture is the one before ($differing pixels)"
  echo "player: playing $playing % of a core, unmapped $hidden %"
  press_escape "$window"
  wait_exit 2 || fail "Escape did not end the show"
  [ "$code" -eq 0 ] || fail "Escape ended the show with $code, not 0"
  # The pause is a stretch of silence in what the device played; the sound
  # ends into it and comes out of it through a fade, not a step.
  python3 - "$work/audio.raw" <<'PY' || fail "the sound around the pause"
import array, sys
a = array.array('h', open(sys.argv[1], 'rb').read())
frames = len(a) // 2
level = lambda f: max(abs(a[2 * f]), abs(a[2 * f + 1]))
run, start = 0, None
for f in range(frames):
    run = run + 1 if a[2 * f] == 0 and a[2 * f + 1] == 0 else 0
    if run == 22050 and f > 44100:
        start = f - run + 1
        break
if start is None:
    sys.exit("no half second of silence after the first second")
end = start
while end < frames and level(end) == 0:
    end += 1
before = max(level(f) for f in range(start - 4000, start - 256))
edge_out = max(level(f) for f in range(start - 8, start))
edge_in = max(level(f) for f in range(end, min(end + 8, frames)))
print("pause: %.2f s of silence, level %d before, %d and %d at its edges" % ((end - start) / 44100, before, edge_out, edge_in))
if before < 2000:
    sys.exit("the sound before the pause is too quiet to tell a fade")
if edge_out > 1024 or edge_in > 1024:
    sys.exit("a step at the pause's edge")
PY

  # Right with less than ten seconds to go ends the show, as its end would.
  SDL_AUDIODRIVER=dummy "$tarnis" --size 320x240 --windowed --start 137 >"$work/out" 2>&1 &
  show_pid=$!
  window=$(wait_window "$SHOW_NAME" 20) || fail "no show window for --start 137"
  capture_frame "$window" "$work/end.png"
  kill -0 "$show_pid" 2>/dev/null || fail "the show ended before Right"
  press_key "$window" Right
  wait_exit 2 || fail "Right in the end pictures did not end the show"
  [ "$code" -eq 0 ] || fail "Right in the end pictures ended the show with $code, not 0"

  # A device that fails at once: told once, and the show goes on.
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/full "$tarnis" --size 320x240 --windowed >"$work/out" 2>&1 &
  show_pid=$!
  window=$(wait_window "$SHOW_NAME" 20) || fail "no show window with a failing sound device"
  sleep 1.5
  kill -0 "$show_pid" 2>/dev/null || fail "the show ended with a failing sound device"
  press_escape "$window"
  wait_exit 2 || fail "Escape did not end the show with a failing sound device"
  [ "$code" -eq 0 ] || fail "the show with a failing sound device ended with $code"
  [ "$(grep -c 'the sound device stopped working' "$work/out")" -eq 1 ] || fail "the failing device was not told once"
  echo "player: --help, --version, refusals with 64, window at once, pause still, shown again when uncovered and resumed, fades at the pause, Right ends the end pictures, a failing device told once"
}

exits() {
  local where sig want
  for c in "dialog TERM 143" "show INT 130" "show TERM 143" "paused INT 130"; do
    read -r where sig want <<<"$c"
    # env restores the default disposition: a background job of a script
    # starts with SIGINT ignored.
    if [ "$where" = dialog ]; then
      env --default-signal=INT "$tarnis" >"$work/out" 2>&1 &
      show_pid=$!
      wait_window "$DIALOG_NAME" 20 >/dev/null || fail "no setup dialog"
    else
      env --default-signal=INT "$tarnis" --size 320x240 --windowed --start 20 >"$work/out" 2>&1 &
      show_pid=$!
      window=$(wait_window "$SHOW_NAME" 20) || fail "no show window"
      sleep 0.3
      if [ "$where" = paused ]; then
        press_key "$window" space
        sleep 0.3
      fi
    fi
    kill -s "$sig" "$show_pid"
    wait_exit 5 || fail "SIG$sig did not end the program in the $where"
    [ "$code" -eq "$want" ] || fail "SIG$sig in the $where ended the program with $code, not $want"
  done
  # Started with SIGINT ignored, the show keeps it ignored.
  (trap '' INT; exec "$tarnis" --size 320x240 --windowed --start 20) >"$work/out" 2>&1 &
  show_pid=$!
  window=$(wait_window "$SHOW_NAME" 20) || fail "no show window"
  kill -s INT "$show_pid"
  sleep 0.5
  kill -0 "$show_pid" 2>/dev/null || fail "an ignored SIGINT ended the show"
  press_escape "$window"
  wait_exit 2 || fail "Escape did not end the show"
  [ "$code" -eq 0 ] || fail "Escape ended the show with $code, not 0"
  # 400 MB of address space hold the working memory of a 7680x4320 frame,
  # but not the display's surfaces as well.
  (ulimit -v 400000; exec "$tarnis" --size 7680x4320 --windowed) >"$work/out" 2>&1
  code=$?
  [ "$code" -eq 3 ] && grep -q "^tarnis: not enough memory to open the display at 7680x4320" "$work/out" ||
    fail "a display without the memory for its frame ended with $code"
  echo "exits: SIGTERM 143 and SIGINT 130 in the dialog, the show and the pause; an ignored SIGINT ignored; a display out of memory 3"
}

case $mode in
  exits) exits ;;
  player) player ;;
  show) show ;;
  basic) basic ;;
  audio) audio ;;
  layouts) layouts ;;
  fullscreen) fullscreen ;;
  *) fail "unknown mode $mode" ;;
esac
