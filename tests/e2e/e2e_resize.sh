#!/usr/bin/env bash
# The main window under openbox on a 1280x1024 screen: it opens larger than its smallest and
# inside the screen; at its smallest (686x542, the design's layout) and at 1280x960 no control
# overlaps another, sticks out of the window or is too small for its text; what the window
# gains goes to the script area while the button grid and the lookup bands keep their size.
# At the large size it is used as ever: controls clicked where the program reports them, Tab
# typed into the script, the unsaved mark in the title, and the close that asks 保存 / 不保存 /
# 取消 first.
source "$(dirname "$0")/lib.sh"
start_display 1280x1024
start_app
main=$(wait_window "为了昔日的梦想")
xdotool windowactivate --sync "$main"
poll "$E2E_DEADLINE" report_is_current frmmain || fail "no report on the main window as it is"

# Faults of the layout in the last report, one a line: a control outside the window, smaller
# than it needs, or overlapping another one of the same holder (a control holding named parts
# is not an overlap).
layout_faults() {
  last_report frmmain | awk '
    $3 == "window" { wx = $5; wy = $6; ww = $7; wh = $8 }
    $3 == "control" {
      n++; name[n] = $5; x[n] = $6; y[n] = $7; w[n] = $8; h[n] = $9; holder[n] = $13
      if ($6 < wx || $7 < wy || $6 + $8 > wx + ww || $7 + $9 > wy + wh) print $5, "lies outside the window"
      if ($8 < $10 || $9 < $11) print $5, "is", $8 "x" $9, "but needs", $10 "x" $11
    }
    function holds(a, b) { return x[a] <= x[b] && y[a] <= y[b] && x[a] + w[a] >= x[b] + w[b] && y[a] + h[a] >= y[b] + h[b] }
    END {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) {
        if (holder[i] != holder[j] || holds(i, j) || holds(j, i)) continue
        if (x[i] < x[j] + w[j] && x[j] < x[i] + w[i] && y[i] < y[j] + h[j] && y[j] < y[i] + h[i]) print name[i], "overlaps", name[j]
      }
    }'
}
check_layout() {  # width, height
  local faults
  faults=$(layout_faults)
  [ -z "$faults" ] || fail "at $1x$2: $faults"
}
# "x y width height" of a control, relative to the window's client area.
place() {  # control
  local wx wy ww wh id x y w h rest
  read -r wx wy ww wh id < <(window_fields frmmain)
  read -r x y w h rest < <(control_rect frmmain "$1")
  echo "$((x - wx)) $((y - wy)) $w $h"
}

# Opened on a 1280x1024 screen: roomier than the smallest window, frame and all on the screen.
read -r x y width height id < <(window_fields frmmain)
[ "$width" -ge 900 ] && [ "$height" -ge 700 ] || fail "the main window opened at ${width}x$height on a 1280x1024 screen"
[ "$x" -ge 0 ] && [ "$y" -ge 15 ] && [ $((x + width)) -le 1280 ] && [ $((y + height)) -le 1024 ] ||
  fail "the main window opened at $x,$y ${width}x$height, not inside the 1280x1024 screen with its title bar"
check_layout "$width" "$height"

xdotool windowsize --sync "$main" 686 542
wait_reported_size frmmain 686 542
check_layout 686 542
read -r cx0 cy0 cw0 ch0 < <(place txtcode)
read -r bx0 by0 bw0 bh0 < <(place win)
read -r lx0 ly0 lw0 lh0 < <(place lsitem)
read -r px0 py0 pw0 ph0 < <(place ls2)
[ "$cw0" -ge 200 ] && [ "$ch0" -ge 120 ] || fail "the script area is ${cw0}x$ch0 in the smallest window"

xdotool windowmove --sync "$main" 0 0
xdotool windowsize --sync "$main" 1280 960
wait_reported_size frmmain 1280 960
check_layout 1280 960
read -r cx1 cy1 cw1 ch1 < <(place txtcode)
read -r bx1 by1 bw1 bh1 < <(place win)
read -r lx1 ly1 lw1 lh1 < <(place lsitem)
read -r px1 py1 pw1 ph1 < <(place ls2)
[ "$cw1 $ch1" = "$((cw0 + 1280 - 686)) $((ch0 + 960 - 542))" ] ||
  fail "the script area went from ${cw0}x$ch0 to ${cw1}x$ch1 when the window grew by $((1280 - 686))x$((960 - 542))"
[ "$cx1 $cy1" = "$cx0 $cy0" ] || fail "the script area moved from $cx0,$cy0 to $cx1,$cy1"
[ "$bw1 $bh1 $by1" = "$bw0 $bh0 $by0" ] && [ "$bx1" = "$((bx0 + 1280 - 686))" ] ||
  fail "the button 'window' went from $bx0,$by0 ${bw0}x$bh0 to $bx1,$by1 ${bw1}x$bh1"
[ "$lh1" = "$lh0" ] && [ "$ph1" = "$ph0" ] && [ "$ly1" = "$((ly0 + 960 - 542))" ] && [ "$py1" = "$((py0 + 960 - 542))" ] ||
  fail "the item and pet lists went from heights $lh0, $ph0 at $ly0, $py0 to $lh1, $ph1 at $ly1, $py1"
[ "$lw1" -gt "$lw0" ] || fail "the item list did not widen with the window"

# Used at that size: the script typed with a Tab, a button clicked, the title marked unsaved.
click_control frmmain txtcode
type_text "block"
key Tab
type_text "x"
click_control frmmain yh
unsaved_mark() { [[ "$(xdotool getwindowname "$main")" == *" *" ]]; }
poll "$E2E_DEADLINE" unsaved_mark || fail "the title '$(xdotool getwindowname "$main")' has no unsaved mark"

# The window's close asks first: 取消 keeps it open, 保存 saves under the name asked for and closes.
xdotool windowactivate --sync "$main"
key alt+F4
wait_active "Quenlix-Oramund制作"
click_control savequestion cancel
wait_active "为了昔日的梦想"
kill -0 "$APP_PID" || fail "取消 ended the program"
key alt+F4
wait_active "Quenlix-Oramund制作"
click_control savequestion save
answer_and_confirm "保存" "large"
expect_bytes "$E2E_SERVER/SCript/large.txt" 'block\tx"\r\n'
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after the main window was closed"
echo "e2e_resize: ok"
