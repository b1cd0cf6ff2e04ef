#!/usr/bin/env bash
# The windows under openbox: a double-click on the bare background minimises (no move has taken
# the pointer before the second click), a drag of the background moves the window, and tool
# windows opened from a main window low on the screen lie inside the screen (1280x900).
source "$(dirname "$0")/lib.sh"
start_display
start_app

unmapped() { [[ "$(xwininfo -id "$1")" == *'Map State: IsUnMapped'* ]]; }
# The client area's place on the screen (xdotool's own report adds the frame once more).
position() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} END {print x, y}'
}
# True once the window's place is other than the one given and the same on two looks in a row.
moved_from() {  # window id, "x y"
  local a b
  a=$(position "$1")
  sleep 0.05
  b=$(position "$1")
  [ "$a" = "$b" ] && [ "$a" != "$2" ]
}
still() {  # window id
  local a b
  a=$(position "$1")
  sleep 0.05
  b=$(position "$1")
  [ "$a" = "$b" ]
}
inside_screen() {  # window id
  local x y
  read -r x y < <(position "$1")
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + WIDTH)) -le 1280 ] && [ $((y + HEIGHT)) -le 900 ]
}

# Double-click on the bare corner of the two windows that minimise by it.
for window in "Warp传送石:ctrl+w" "怪物能力的制作:alt+e Return"; do
  title=${window%%:*}
  read -r -a keys <<< "${window#*:}"
  id=$(open_tool "$title" "${keys[@]}")
  unmapped "$id" && fail "$title is not shown"
  click_at "$id" 2 2 2
  poll 3 unmapped "$id" || fail "a double-click on the background of $title did not minimise it"
done

# A drag of the main window's background (the margin left of the script area).
main=$(wait_window "为了昔日的梦想")
xdotool windowactivate --sync "$main"
xdotool windowmove --sync "$main" 100 100
poll 3 still "$main" || fail "the main window does not stay where it was moved"
read -r x0 y0 < <(position "$main")
# The bare margin left of the script area, at its middle, where the program reports it.
read -r cx cy cw ch rest < <(control_rect frmmain txtcode)
margin_x=$((cx - 3)) margin_y=$((cy + ch / 2))
xdotool mousemove --sync "$margin_x" "$margin_y"
xdotool mousedown 1
# The drag itself: steps at a hand's pace, as the program sees a real one.
for step in 1 2 3 4 5 6 7 8 9 10; do xdotool mousemove_relative -- 12 8; sleep 0.05; done
xdotool mouseup 1
poll 3 moved_from "$main" "$x0 $y0" || fail "dragging the background did not move the main window"
read -r x1 y1 < <(position "$main")
dx=$((x1 - x0)); dy=$((y1 - y0))
# The move starts after the drag distance, so a few pixels of the way may be lost.
[ "$dx" -ge 100 ] && [ "$dx" -le 125 ] && [ "$dy" -ge 65 ] && [ "$dy" -le 85 ] ||
  fail "dragging the background by 120,80 moved the main window by $dx,$dy"

# A single click on the background moves nothing: no effect to wait for, so a moment's grace
# for a wrong move to show.
read -r cx cy cw ch rest < <(control_rect frmmain txtcode)
xdotool mousemove --sync $((cx - 3)) $((cy + ch / 2))
xdotool click 1
sleep 0.3
read -r x2 y2 < <(position "$main")
[ "$x2 $y2" = "$x1 $y1" ] || fail "a click moved the main window from $x1,$y1 to $x2,$y2"

# Placement: the main window near the bottom right and the pointer in the corner, where a window
# manager that places new windows under the pointer or beside their opener would let them hang
# over the edge; then three tool windows opened from it.
xdotool windowmove --sync "$main" 690 330
xdotool mousemove 1275 895
poll 3 still "$main" || fail "the main window does not stay where it was moved"
for window in "装备与称号:alt+i Return" "Warp.txt文件的读写:alt+a Return" "更多NPC命令:ctrl+m"; do
  title=${window%%:*}
  read -r -a keys <<< "${window#*:}"
  id=$(open_tool "$title" "${keys[@]}")
  # The program moves a window that its frame pushed over the edge once the frame is known.
  poll 3 inside_screen "$id" || {
    read -r x y < <(position "$id")
    eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(WIDTH|HEIGHT)=')"
    fail "$title lies at $x,$y size ${WIDTH}x$HEIGHT, not inside the 1280x900 screen"
  }
done
echo "PASS: double-click minimises, a drag moves, tool windows inside the screen"
