#!/usr/bin/env bash
# The main window opened on screens smaller than 1280x1024 under openbox: never larger than the
# screen, its title bar on it, no control sticking out or cut; three quarters of the screen where
# that is more than the window's smallest, and on an 800x600 screen, where it is not, the
# smallest, the design's layout.
source "$(dirname "$0")/lib.sh"

for screen in 800x600 1024x768; do
  start_display "$screen"
  start_app
  main=$(wait_window "为了昔日的梦想")
  poll "$E2E_DEADLINE" report_is_current frmmain || fail "no report on the main window as it is ($screen)"
  read -r x y width height id < <(window_fields frmmain)
  sw=${screen%x*} sh=${screen#*x}
  # The frame as openbox draws it: the window's own rectangle within its frame's.
  frame=$(xwininfo -id "$id" -frame 2>/dev/null | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END {print x, y, w, h}')
  [ "$x" -ge 0 ] && [ "$y" -ge 15 ] && [ $((x + width)) -le "$sw" ] && [ $((y + height)) -le "$sh" ] ||
    fail "on a $screen screen the main window opened at $x,$y ${width}x$height (frame $frame)"
  faults=$(last_report frmmain | awk -v W="$width" -v H="$height" -v X="$x" -v Y="$y" '
    $3 == "control" && ($6 < X || $7 < Y || $6 + $8 > X + W || $7 + $9 > Y + H || $8 < $10 || $9 < $11) { print $5 }')
  [ -z "$faults" ] || fail "on a $screen screen these controls stick out or are cut: $faults"
  if [ "$screen" = 800x600 ]; then
    # Three quarters of this screen is less than the window's smallest: it opens at that.
    [ "$width" -le 700 ] && [ "$height" -le 560 ] || fail "on an 800x600 screen the window opened at ${width}x$height"
  else
    # Here three quarters of the screen is more than the smallest window, and taken.
    [ "$width" -ge 760 ] && [ "$height" -ge 560 ] || fail "on a $screen screen the window opened at only ${width}x$height"
  fi
  kill "$APP_PID" "$WM_PID" "$XVFB_PID" 2>/dev/null || true
  wait "$APP_PID" "$WM_PID" "$XVFB_PID" 2>/dev/null || true
  APP_PID="" WM_PID="" XVFB_PID=""
done
echo "e2e_screens: ok"
