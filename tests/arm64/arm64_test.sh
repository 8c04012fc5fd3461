#!/usr/bin/env bash
# The arm64 build under qemu-user, beside the native build of the same source:
#   arm64_test.sh QEMU ARM64_BUILD CASE NATIVE_PROGRAM
#   music:  its tarnis-music renders the whole song to the same bytes as the
#           native one (NATIVE_PROGRAM: the native tarnis-music)
#   dialog: its player, in an Xvfb server of its own without a window manager,
#           shows the setup dialog where and as the native player does
#           (NATIVE_PROGRAM: the native tarnis): the same size and place, the
#           same text, pixel for pixel, and the rest alike (the controls'
#           outlines may lie a pixel apart: Debian's ImGui and SDL, built for
#           arm64 with fused multiply-adds, round some rectangle edges the
#           other way); "Windowed" and "Demo" then open the 640x480 window
#           on the intro's first picture, and Escape ends the show with 0.
set -u
qemu=$1
build=$2
case_name=$3
native=$4

. "$(dirname "$0")/../e2e/x11_helpers.sh"

music() {
  "$native" "$work/native.wav" >/dev/null || fail "the native tarnis-music failed"
  "$qemu" "$build/tarnis-music" "$work/arm64.wav" >/dev/null || fail "the arm64 tarnis-music failed"
  cmp "$work/native.wav" "$work/arm64.wav" || fail "the arm64 tarnis-music renders other bytes than the native one"
  echo "music: $(stat -c %s "$work/arm64.wav") bytes, the same as the native tarnis-music's"
}

# Dialog geometry in pixels, as in tests/e2e/window_test.sh.
CHECK_X=77 CHECK_Y=75 DEMO_X=40 DEMO_Y=103
DIALOG_NAME='^Tarnis win32 by ombry/Veldane$'
SHOW_NAME='^Tarnis Win32 by ombry/Veldane$'

# dialog_picture PROGRAM... : starts it, waits for its dialog and saves the
# dialog's picture and geometry as $work/$tag.png and $tag_geometry.
dialog_picture() {
  local tag=$1 dialog
  shift
  # The pointer off the dialog, which shows no control hovered.
  xdotool mousemove 0 0
  "$@" >"$work/out" 2>&1 &
  show_pid=$!
  dialog=$(wait_window "$DIALOG_NAME" 60) || fail "$tag: no setup dialog"
  # The first frames may still be laying the dialog out (slowly, under
  # qemu on a busy machine): the picture once two captures in a row agree.
  local end=$((SECONDS + 30))
  import -window "$dialog" "$work/$tag.png" || fail "$tag: cannot capture the dialog"
  while :; do
    sleep 0.3
    import -window "$dialog" "$work/again.png" || fail "$tag: cannot capture the dialog"
    [ "$(compare -metric AE "$work/$tag.png" "$work/again.png" null: 2>&1)" = 0 ] && break
    [ $SECONDS -lt $end ] || fail "$tag: the dialog's picture does not settle"
    mv "$work/again.png" "$work/$tag.png"
  done
  geometry "$dialog" >"$work/${tag}_geometry"
  echo "$dialog" >"$work/${tag}_window"
}

dialog() {
  export SDL_AUDIODRIVER=dummy
  unset WAYLAND_DISPLAY
  start_xvfb 97 1024x768

  dialog_picture native "$native"
  press_escape "$(cat "$work/native_window")"
  wait_exit 5 || fail "native: Escape did not end the dialog"

  dialog_picture arm64 "$qemu" "$build/tarnis"
  [ "$(cat "$work/arm64_geometry")" = "$(cat "$work/native_geometry")" ] ||
    fail "the dialog is at $(cat "$work/arm64_geometry") (x y w h), the native one at $(cat "$work/native_geometry")"
  # The text: the pixels above half brightness.
  for tag in native arm64; do convert "$work/$tag.png" -colorspace gray -threshold 50% "$work/${tag}_text.png"; done
  local text_pixels differing all
  text_pixels=$(convert "$work/native_text.png" -format '%[fx:round(mean*w*h)]' info:)
  [ "$text_pixels" -gt 0 ] || fail "the native dialog shows no text"
  differing=$(compare -metric AE "$work/native_text.png" "$work/arm64_text.png" null: 2>&1)
  [ "$differing" = 0 ] || fail "$differing of the text's $text_pixels pixels differ from the native dialog's"
  all=$(convert "$work/native.png" -format '%[fx:w*h]' info:)
  differing=$(compare -metric AE "$work/native.png" "$work/arm64.png" null: 2>&1)
  [ $((differing * 100)) -le $((all * 8)) ] ||
    fail "$differing of the dialog's $all pixels differ from the native dialog's (at most 8 % may)"
  echo "dialog: at $(cat "$work/arm64_geometry"), the native one's text, $differing of $all pixels on outlines a pixel apart"

  # "Windowed", "Demo": the show in a 640x480 window, Escape ends it with 0.
  local window x y w h
  window=$(cat "$work/arm64_window")
  click "$window" $CHECK_X $CHECK_Y
  click "$window" $DEMO_X $DEMO_Y
  window=$(wait_window "$SHOW_NAME" 60) || fail "no show window after Demo"
  read -r x y w h < <(geometry "$window")
  [ "$w" -eq 640 ] && [ "$h" -eq 480 ] || fail "client area ${w}x$h, not 640x480"
  capture_frame "$window" "$work/intro.png"
  intro_is_shown "$work/intro.png" arm64
  press_escape "$window"
  wait_exit 10 || fail "Escape did not end the show within 10 s"
  [ "$code" -eq 0 ] || fail "Escape ended the show with $code, not 0"
  echo "dialog: Windowed and Demo open the 640x480 window on the intro; Escape ends it with 0"
  [ -z "${TARNIS_ARM64_KEEP:-}" ] || cp "$work"/*.png "$TARNIS_ARM64_KEEP"/
}

case $case_name in
  music) music ;;
  dialog) dialog ;;
  *) fail "unknown case $case_name" ;;
esac
