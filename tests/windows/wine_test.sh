#!/usr/bin/env bash
# The Windows program under Wine, each case in an X server of its own (Xvfb,
# no window manager) with real input from xdotool:
#   wine_test.sh WINDOWS_BUILD PREFIX CASE [ARGS...]
# WINDOWS_BUILD holds tarnis.exe and the tools; PREFIX is the Wine prefix that
# the case "prefix" makes (once per test run) and "cleanup" removes.
#   prefix:     a new prefix, DirectDraw on Wine's GDI renderer, a warm-up run
#   golden:     tarnis-capture.exe plays the whole show; its frames and sound
#               match the golden digests (ARGS: the check script, the file)
#   dialog:     the dialog, named and centred; "Die" gives 255 (-1); 320x240
#               windowed opens a client area of that size; Right held down
#               jumps once; Escape gives 0
#   show:       640x480 windowed without any sound device: the intro picture,
#               then the lit room; Escape gives 0
#   fullscreen: a Wine virtual desktop of 800x600: the show takes the screen
#               at 640x480 in 32 and in 16 bits per pixel, and the desktop is
#               800x600 again afterwards; on plain Xvfb, which offers no
#               640x480 mode, fullscreen ends with 2 and says why
#   audio:      waveOut through an ALSA file device paced to the device's
#               rate: the whole show's sound is the music tarnis-music
#               renders, sample for sample, and the sound played so far
#               matches the picture's show time as the 3D short begins and
#               at the end (ARGS: tarnis-music)
#   rest:       fullscreen in a virtual desktop: the show rests between
#               frames, draws nothing behind another program and comes back
#               on the whole screen
#   minimise:   640x480 windowed: minimised, the show draws nothing;
#               restored, it draws on and shows the room
#   faults:     no ddraw.dll: exit code 2 and a message naming it
#   cpu:        not a test: tarnis.exe's processor use fullscreen at 640x480
set -u
build=$1
export WINEPREFIX=$2
case_name=$3
shift 3

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEDEBUG=-all
# No Mono or Gecko install dialogs; no sound driver unless a case asks for one.
quiet_overrides="mscoree,mshtml="
export WINEDLLOVERRIDES="$quiet_overrides;winealsa.drv,winepulse.drv,wineoss.drv="
unset WAYLAND_DISPLAY
holder=
. "$(dirname "$0")/../e2e/x11_helpers.sh"
# Nothing of this case outlives it: no desktop, no program, no server.
end_case() {
  case $case_name in prefix | cleanup) ;; *) "$wineserver" -k 2>/dev/null ;; esac
}

DIALOG_NAME='^Tarnis win32 by ombry/Veldane$'
SHOW_NAME='^Tarnis Win32 by ombry/Veldane$'
# The dialog in pixels as Wine lays it out (8-point shell font: a dialog unit
# is 7/4 pixels wide and 13/8 high, inside a one-pixel border).
DEMO_X=35 DEMO_Y=84 DIE_X=170 DIE_Y=84 CHECK_X=70 CHECK_Y=62
COMBO_X=143 COMBO_Y=35 FIRST_ITEM_X=110 FIRST_ITEM_Y=57

# start_show [PROGRAM ARGS...]: tarnis.exe (or what is given) under Wine.
start_show() {
  if [ $# -eq 0 ]; then set -- "$build/tarnis.exe"; fi
  "$wine" "$@" >"$work/out" 2>&1 &
  show_pid=$!
}

# X searches match window names without regard to case, so the dialog's
# name also matches the show's; the show's window is the one whose name is
# exactly its own.
wait_show_window() {
  local end=$((SECONDS + 20)) id
  while [ $SECONDS -le $end ]; do
    for id in $(xdotool search --onlyvisible --name "$SHOW_NAME" 2>/dev/null); do
      [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "Tarnis Win32 by ombry/Veldane" ] && { echo "$id"; return 0; }
    done
    sleep 0.05
  done
  return 1
}

# settle WINDOW: waits until the window stays where it is (it is placed and
# then shown), so that clicks land where they are aimed.
settle() {
  local end=$((SECONDS + 5)) before now
  before=$(geometry "$1")
  while [ $SECONDS -le $end ]; do
    sleep 0.05
    now=$(geometry "$1")
    [ "$now" = "$before" ] && return 0
    before=$now
  done
}

answer_dialog() {  # answer_dialog windowed|fullscreen small|default
  local dialog
  dialog=$(wait_window "$DIALOG_NAME" 20) || fail "no setup dialog"
  settle "$dialog"
  # The pointer may still rest where the last run's Demo was pressed; a
  # click there without any motion first is not taken.
  xdotool mousemove 0 0
  if [ "$2" = small ]; then
    click "$dialog" $COMBO_X $COMBO_Y
    click "$dialog" $FIRST_ITEM_X $FIRST_ITEM_Y
  fi
  [ "$1" = windowed ] && click "$dialog" $CHECK_X $CHECK_Y
  click "$dialog" $DEMO_X $DEMO_Y
}

make_prefix() {
  "$wineserver" -k 2>/dev/null
  rm -rf "$WINEPREFIX"
  local started=$(date +%s%N)
  "$wine" wineboot -i >"$work/out" 2>&1 || fail "wineboot could not make the prefix"
  # DirectDraw on Wine's CPU renderer: no GL driver, and a clean exit.
  "$wine" reg add 'HKCU\Software\Wine\Direct3D' /v renderer /d gdi /f >>"$work/out" 2>&1 ||
    fail "cannot set the DirectDraw renderer"
  "$wine" "$build/tarnis-music.exe" --seconds 0.1 "$work/warm.wav" >>"$work/out" 2>&1 ||
    fail "the warm-up run failed"
  "$wineserver" -w
  echo "prefix: made in $((($(date +%s%N) - started) / 1000000)) ms"
}

golden() {
  local check=$1 digests=$2
  "$check" "$digests" "$wine" "$build/tarnis-capture.exe" || fail "the Windows capture differs from the golden digests"
}

dialog() {
  start_xvfb 61 1024x768
  start_show
  local d x y w h
  d=$(wait_window "$DIALOG_NAME" 20) || fail "no setup dialog"
  [ "$(xdotool getwindowname "$d")" = "Tarnis win32 by ombry/Veldane" ] ||
    fail "the dialog is named '$(xdotool getwindowname "$d")'"
  read -r x y w h < <(geometry "$d")
  [ "$x" -eq $(((1024 - w) / 2)) ] && [ "$y" -eq $(((768 - h) / 2)) ] ||
    fail "dialog at $x,$y (${w}x$h) is not centred on 1024x768"
  click "$d" $DIE_X $DIE_Y
  wait_exit 5 || fail "Die did not end the program"
  [ "$code" -eq 255 ] || fail "Die ended with $code, not 255"

  start_show
  answer_dialog windowed small
  local window
  window=$(wait_show_window) || fail "no show window after Demo"
  read -r x y w h < <(geometry "$window")
  [ "$w" -eq 320 ] && [ "$h" -eq 240 ] || fail "client area ${w}x$h, not 320x240"
  capture_frame "$window" "$work/intro.png"
  # Right held for two seconds, long enough for the keyboard's auto-repeat
  # (about 25 a second after half a second), is one jump of 10 s: from the
  # intro into the 3D short. Every repeat taken as a press would jump past
  # the end, which ends the show.
  xdotool mousemove --window "$window" 50 50
  xdotool windowfocus "$window" 2>/dev/null
  xdotool keydown Right
  sleep 2
  xdotool keyup Right
  sleep 0.5
  kill -0 "$show_pid" 2>/dev/null || fail "holding Right ended the show: its repeats were taken as presses"
  import -window "$window" "$work/held.png" || fail "cannot capture the window"
  room_is_lit "$work/held.png" "Right held"
  escape_ends_show "$window"
  echo "dialog: centred, Die 255, 320x240 window, Right held jumps once, Escape 0"
}

show() {
  start_xvfb 62 1024x768
  start_show
  answer_dialog windowed default
  local window
  window=$(wait_show_window) || fail "no show window after Demo"
  plays_intro_then_room "$window"
  echo "show: intro picture, then the lit room ($(stat_of "$work/room.png")), no sound device, Escape 0"
}

# desktop_size NAME: width and height of a Wine virtual desktop's window.
desktop_size() {
  local id
  id=$(xdotool search --name "^$1 - Wine desktop\$" 2>/dev/null | head -n1)
  [ -n "$id" ] && xwininfo -id "$id" | awk '/Width:/{w=$NF} /Height:/{h=$NF} END{print w "x" h}'
}

# fullscreen_in_desktop BITS: one fullscreen run at 640x480 inside a virtual
# desktop of 800x600 of its own, with only that depth offered; afterwards the
# desktop must be 800x600 again. A program that waits keeps the desktop open
# after the show has ended.
# open_desktop NAME: a Wine virtual desktop of 800x600, held open by a
# program that waits until close_desktop (a desktop closes with its last
# program).
open_desktop() {
  local end
  mkfifo "$work/hold-$1"
  "$wine" explorer /desktop=$1,800x600 cmd /c pause <"$work/hold-$1" >/dev/null 2>&1 &
  holder=$!
  exec 8>"$work/hold-$1"
  end=$((SECONDS + 20))
  until [ "$(desktop_size $1)" = 800x600 ]; do
    [ $SECONDS -le $end ] || fail "$1: no 800x600 virtual desktop"
    sleep 0.05
  done
}

close_desktop() {
  exec 8>&-
  kill "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
}

fullscreen_in_desktop() {
  local bits=$1 name=tarnis$1 window x y w h reds greens end
  open_desktop $name
  TARNIS_DISPLAY_DEPTHS=$bits start_show explorer /desktop=$name,800x600 "$build/tarnis.exe"
  answer_dialog fullscreen default
  window=$(wait_show_window) || fail "$bits bits: no show window after Demo"
  read -r x y w h < <(geometry "$window")
  [ "$x" -eq 0 ] && [ "$y" -eq 0 ] && [ "$w" -eq 640 ] && [ "$h" -eq 480 ] ||
    fail "$bits bits: the show's window is at $x,$y ${w}x$h, not the whole 640x480 screen"
  [ "$(desktop_size $name)" = 640x480 ] || fail "$bits bits: the desktop is $(desktop_size $name), not 640x480"
  capture_frame "$window" "$work/full$bits.png"
  intro_is_shown "$work/full$bits.png" "$bits bits"
  if [ "$bits" -eq 16 ]; then
    # 5-6-5 pixels: at most 32 levels of red and 64 of green.
    reds=$(convert "$work/full$bits.png" -channel R -separate -format '%k' info:)
    greens=$(convert "$work/full$bits.png" -channel G -separate -format '%k' info:)
    [ "$reds" -le 32 ] && [ "$greens" -le 64 ] || fail "16 bits: $reds levels of red and $greens of green"
  fi
  press_escape "$window"
  wait_exit 2 || fail "$bits bits: Escape did not end the show"
  end=$((SECONDS + 5))
  until [ "$(desktop_size $name)" = 800x600 ]; do
    [ $SECONDS -le $end ] || fail "$bits bits: the desktop stayed at $(desktop_size $name) after the show"
    sleep 0.05
  done
  close_desktop
}

fullscreen() {
  start_xvfb 63 1024x768
  fullscreen_in_desktop 32
  fullscreen_in_desktop 16
  stop_xvfb

  # Plain Xvfb has its one mode only: no 640x480 at any depth.
  start_xvfb 63 1024x768
  start_show
  answer_dialog fullscreen default
  wait_exit 20 || fail "fullscreen without a 640x480 mode did not end"
  [ "$code" -eq 2 ] || fail "fullscreen without a 640x480 mode ended with $code, not 2"
  grep -q "cannot open the display at 640x480 fullscreen: no display mode" "$work/out" ||
    fail "no message for the refused mode"
  echo "fullscreen: 640x480 at 32 and 16 bits in an 800x600 desktop, which is 800x600 again after; no mode: exit 2 with a message"
}

audio() {
  local music=$1
  start_xvfb 64 1024x768
  # ALSA's file plugin pipes what is played into a sink that takes it at the
  # device's rate, 176 400 bytes (44 100 stereo 16-bit frames) a second of
  # wall time, and records it; the null device behind it takes the data as
  # it comes. The sink's byte count is then the sound played so far, as a
  # real device would play it.
  mkdir -p "$work/home"
  cat >"$work/sink.py" <<'SINK'
import os, sys, time
out = open(sys.argv[1], "wb", buffering=0)
rate = 176400
taken = 0
began = None
while True:
    data = os.read(0, 4096)
    if not data:
        break
    if began is None:
        began = time.monotonic()
    out.write(data)
    taken += len(data)
    # The next read waits until the device would have played what came.
    wait = began + taken / rate - time.monotonic()
    if wait > 0:
        time.sleep(wait)
SINK
  cat >"$work/home/.asoundrc" <<ASOUND
pcm.!default {
  type file
  slave.pcm "null"
  file "|python3 $work/sink.py $work/sound.raw"
  format "raw"
}
ASOUND
  HOME=$work/home WINEDLLOVERRIDES="$quiet_overrides;winepulse.drv,wineoss.drv=" start_show
  answer_dialog windowed small
  local window began first_room=0 before after played_in_intro=0 played_at_room played_at_end
  window=$(wait_show_window) || fail "no show window after Demo"
  began=$SECONDS
  # Two moments where the picture tells its show time: the 3D short's first
  # frame (the intro ends at 8 s) and the end of the show (143.7 s). A look
  # at the window takes its time; the sound is counted before and after it.
  while [ $((SECONDS - began)) -lt 20 ]; do
    before=$(stat -c %s "$work/sound.raw" 2>/dev/null || echo 0)
    import -window "$window" "$work/look.png" 2>/dev/null || continue
    after=$(stat -c %s "$work/sound.raw" 2>/dev/null || echo 0)
    # The intro's picture sits in the lower half on black; the room fills
    # the frame from its top.
    if [ "$(max_in "$work/look.png" 320x60+0+0)" != "0" ]; then first_room=1; break; fi
    played_in_intro=$before
  done
  [ "$first_room" -eq 1 ] || fail "no 3D short within 20 s"
  played_at_room=$after
  wait_exit 160 || fail "the show did not end within 160 s"
  played_at_end=$(stat -c %s "$work/sound.raw" 2>/dev/null || echo 0)
  [ "$code" -eq 0 ] || fail "the show ended with $code"
  # While the intro still showed, less than 8 s of sound had been played;
  # once the room showed, nearly 8 s. The sink reads a little behind what
  # the device took (the pipe holds a third of a second).
  awk -v b="$played_in_intro" 'BEGIN { exit !(b / 176400 < 8.3) }' ||
    fail "with the intro still shown $(awk -v b="$played_in_intro" 'BEGIN{print b / 176400}') s of sound had been played"
  awk -v b="$played_at_room" 'BEGIN { exit !(b / 176400 > 7.4) }' ||
    fail "with the 3D short shown only $(awk -v b="$played_at_room" 'BEGIN{print b / 176400}') s of sound had been played"
  awk -v b="$played_at_end" 'BEGIN { s = b / 176400; exit !(s > 143.1 && s < 144.1) }' ||
    fail "the show ended with $played_at_end bytes of sound played ($(awk -v b="$played_at_end" 'BEGIN{print b / 176400}') s), not 143.7 s"
  # The whole show's sound, sample for sample (the WAV's data starts at byte 44).
  "$music" --seconds 143.7 "$work/music.wav" >/dev/null || fail "tarnis-music failed"
  local bytes
  tail -c +45 "$work/music.wav" >"$work/expected.raw"
  bytes=$(stat -c %s "$work/expected.raw")
  [ "$played_at_end" -ge "$bytes" ] || bytes=$played_at_end
  head -c "$bytes" "$work/expected.raw" >"$work/expected.cut"
  head -c "$bytes" "$work/sound.raw" >"$work/got.raw"
  cmp "$work/expected.cut" "$work/got.raw" >"$work/cmp" ||
    fail "the recorded sound differs from tarnis-music's: $(cat "$work/cmp")"
  echo "audio: $bytes bytes through waveOut at the device's rate equal tarnis-music's; played $(awk -v b="$played_in_intro" 'BEGIN{print b / 176400}') s in the intro's last look, $(awk -v b="$played_at_room" 'BEGIN{print b / 176400}') s in the first on the 3D short, $(awk -v b="$played_at_end" 'BEGIN{print b / 176400}') s at the end"
}

faults() {
  start_xvfb 65 1024x768
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;ddraw=" start_show
  answer_dialog windowed default
  wait_exit 20 || fail "without ddraw.dll the program did not end"
  [ "$code" -eq 2 ] || fail "without ddraw.dll the program ended with $code, not 2"
  grep -q "ddraw.dll cannot be loaded" "$work/out" || fail "no message naming ddraw.dll"
  echo "faults: no ddraw.dll: exit 2, $(grep -o 'DirectDraw is missing[^;]*' "$work/out" | head -n1)"
}

# show_process: the process id of tarnis.exe in this case's prefix (a
# Windows program under Wine is a process of that name).
show_process() {
  local pid
  for pid in $(pgrep -x tarnis.exe); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && { echo "$pid"; return 0; }
  done
  return 1
}

# cpu [SECONDS]: tarnis.exe fullscreen at 640x480 in a virtual desktop, from
# show time 20 s on: its processor use over SECONDS (default 30) in percent of
# a core. A measurement, not a test case; TARNIS_WINE_THREADS=N passes
# --threads N.
cpu() {
  start_xvfb 66 1024x768
  open_desktop tarniscpu
  start_show explorer /desktop=tarniscpu,800x600 "$build/tarnis.exe" --size 640x480 ${TARNIS_WINE_MODE:---fullscreen} --start 20 \
    ${TARNIS_WINE_THREADS:+--threads $TARNIS_WINE_THREADS}
  wait_show_window >/dev/null || fail "no show window"
  local pid
  pid=$(show_process) || fail "no tarnis.exe process"
  sleep 2
  local stat_before
  stat_before=$(awk '{print $14, $15}' "/proc/$pid/stat")
  echo "cpu: $(cpu_share "$pid" "${1:-30}") % of a core (user and system ticks from $stat_before to $(awk '{print $14, $15}' "/proc/$pid/stat"))"
  close_desktop
}

# rest: fullscreen at 640x480 in a virtual desktop, from show time 20 s (the
# 3D short): the show rests between frames even where the flip does not wait
# for the screen (Wine's does not); behind another program (Wine's notepad)
# it draws nothing; when that program closes, activation alone brings the
# show back on the whole screen, playing.
rest() {
  start_xvfb 67 1024x768
  open_desktop tarnisrest
  # One render thread: the count fitted to a loaded machine varies, and with
  # it the processor time.
  start_show explorer /desktop=tarnisrest,800x600 "$build/tarnis.exe" --size 640x480 --fullscreen --start 20 --threads 1
  local window pid x y w h playing hidden end notepad
  window=$(wait_show_window) || fail "no show window"
  pid=$(show_process) || fail "no tarnis.exe process"
  sleep 2
  playing=$(cpu_share "$pid" 3)
  # Frames back to back take a whole core or more.
  [ "$playing" -lt 60 ] || fail "playing fullscreen, the show takes $playing % of a core: it does not rest between frames"

  "$wine" explorer /desktop=tarnisrest,800x600 notepad >/dev/null 2>&1
  end=$((SECONDS + 10))
  until [ "$(desktop_size tarnisrest)" = 800x600 ]; do
    [ $SECONDS -le $end ] || fail "behind notepad the desktop stayed at $(desktop_size tarnisrest)"
    sleep 0.05
  done
  sleep 0.5
  hidden=$(cpu_share "$pid" 3)
  [ "$hidden" -lt 10 ] || fail "behind another program the show takes $hidden % of a core: it still draws"

  # Closed from its own window, notepad leaves the activation to the show.
  notepad=$(xdotool search --name '^Untitled - Notepad$' | head -n1)
  [ -n "$notepad" ] || fail "no notepad window"
  xdotool windowfocus "$notepad"
  xdotool key alt+F4
  end=$((SECONDS + 10))
  while :; do
    read -r x y w h < <(geometry "$window")
    [ "$x $y $w $h" = "0 0 640 480" ] && [ "$(desktop_size tarnisrest)" = 640x480 ] && break
    [ $SECONDS -le $end ] || fail "back in front, the show's window is at $x,$y ${w}x$h on a $(desktop_size tarnisrest) desktop, not the whole 640x480 screen"
    sleep 0.05
  done
  capture_frame "$window" "$work/back.png"
  room_is_lit "$work/back.png" "back in front"
  press_escape "$window"
  wait_exit 2 || fail "Escape did not end the show"
  [ "$code" -eq 0 ] || fail "the show ended with $code"
  close_desktop
  echo "rest: playing fullscreen $playing % of a core, behind notepad $hidden %; back on the whole screen, the room shown, Escape 0"
}

# minimise: 640x480 windowed from show time 20 s (the 3D short), one render
# thread: minimised from its system menu (Alt+Space, then N), the show draws
# nothing; restored the same way (R), it plays on and shows the room.
minimise() {
  start_xvfb 68 1024x768
  start_show "$build/tarnis.exe" --size 640x480 --windowed --start 20 --threads 1
  local window pid playing hidden back
  window=$(wait_show_window) || fail "no show window"
  pid=$(show_process) || fail "no tarnis.exe process"
  settle "$window"
  sleep 1
  playing=$(cpu_share "$pid" 3)
  xdotool mousemove --window "$window" 50 50
  xdotool windowfocus "$window" 2>/dev/null
  xdotool key alt+space n
  sleep 0.5
  hidden=$(cpu_share "$pid" 3)
  [ "$hidden" -le 2 ] || [ $((hidden * 3)) -le "$playing" ] ||
    fail "minimised, the show takes $hidden % of a core (playing, $playing %): it still draws"
  xdotool key alt+space r
  sleep 1
  kill -0 "$show_pid" 2>/dev/null || fail "the show ended while minimised"
  back=$(cpu_share "$pid" 2)
  [ $((back * 3)) -gt "$playing" ] || fail "restored, the show takes $back % of a core (before, $playing %): it does not draw again"
  import -window "$window" "$work/back.png" || fail "cannot capture the window"
  room_is_lit "$work/back.png" "restored"
  press_escape "$window"
  wait_exit 2 || fail "Escape did not end the show"
  [ "$code" -eq 0 ] || fail "the show ended with $code"
  echo "minimise: playing $playing % of a core, minimised $hidden %, restored $back %, the room shown, Escape 0"
}

case $case_name in
  cpu) cpu "$@" ;;
  prefix) make_prefix ;;
  cleanup) "$wineserver" -k 2>/dev/null; rm -rf "$WINEPREFIX"; echo "cleanup: prefix removed" ;;
  golden) golden "$@" ;;
  dialog) dialog ;;
  show) show ;;
  fullscreen) fullscreen ;;
  rest) rest ;;
  minimise) minimise ;;
  audio) audio "$@" ;;
  faults) faults ;;
  *) fail "unknown case $case_name" ;;
esac
