# Helpers for the end-to-end tests: a private X server with a window manager, the program
# started from a temporary server folder, and waiting for windows and for what the keys did.
# Windows are found as the program's own (their _NET_WM_PID) and their titles compared as the
# UTF-8 bytes the program set: xdotool's own search by name converts titles into the locale's
# encoding and finds no Chinese title without a UTF-8 locale, which is the normal case for a
# minimal install or a container. Nothing here sleeps a fixed time after a key: each step
# waits, up to a deadline, for its effect.
set -euo pipefail

E2E_BIN=$1
E2E_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
E2E_TMP=$(mktemp -d)
E2E_SERVER=$E2E_TMP/server
mkdir -p "$E2E_SERVER"
cp "$E2E_ROOT"/examples/*.txt "$E2E_SERVER"/
# The program is placed in the server folder as a link: its folder is where it was started from.
ln -s "$(readlink -f "$E2E_BIN")" "$E2E_SERVER/gmscribe"

e2e_cleanup() {
  [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs the command (a shell function or program) until it succeeds, for at most the given
# seconds (default E2E_DEADLINE, 10); false when it never did.
poll() {  # seconds, command...
  local seconds=$1
  shift
  local until=$((SECONDS + seconds))
  while :; do
    "$@" && return 0
    [ "$SECONDS" -le "$until" ] || return 1
    sleep 0.05
  done
}
E2E_DEADLINE=${E2E_DEADLINE:-10}

# No pipes into grep -q in these tests: under pipefail a writer cut off by an early match fails.
wm_running() { [[ "$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)" == *"window id"* ]]; }

start_display() {  # [screen size, 1280x900 by default]
  E2E_SCREEN=${1:-1280x900}
  exec 5> "$E2E_TMP/display"
  Xvfb -displayfd 5 -screen 0 "${E2E_SCREEN}x24" -nolisten tcp >"$E2E_TMP/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do [ -s "$E2E_TMP/display" ] && break; sleep 0.05; done
  export DISPLAY=:$(head -n1 "$E2E_TMP/display")
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  openbox >"$E2E_TMP/openbox.log" 2>&1 &
  WM_PID=$!
  poll "$E2E_DEADLINE" wm_running || fail "openbox did not start: $(cat "$E2E_TMP/openbox.log")"
}

# The program prints where its windows' controls are (see src/ui/geometryreport.h) into its
# log: the tests click a control where the program put it.
export GMSCRIBE_REPORT_GEOMETRY=1

start_app() {
  (cd / && exec "$E2E_SERVER/gmscribe") >"$E2E_TMP/app.log" 2>&1 &
  APP_PID=$!
  wait_window "Quenlix-为了昔日的梦想-Oramund制作" >/dev/null
}

# The ids of the program's visible windows (those of the process APP_PID).
app_windows() {
  [ -n "${APP_PID:-}" ] || fail "no program started"
  xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true
}

# The id of the first of the program's visible windows whose title matches the regular
# expression; false when none does.
find_window() {
  local id name
  for id in $(app_windows); do
    name=$(xdotool getwindowname "$id" 2>/dev/null) || continue
    [[ "$name" =~ $1 ]] && { echo "$id"; return 0; }
  done
  return 1
}

# Prints the id of the first visible window of the program whose title matches the text (a
# regular expression), waiting for it.
wait_window() {
  local id=""
  local until=$((SECONDS + E2E_DEADLINE))
  while :; do
    id=$(find_window "$1") && { echo "$id"; return 0; }
    [ "$SECONDS" -le "$until" ] || break
    sleep 0.05
  done
  cat "$E2E_TMP/app.log" >&2 || true
  local titles="" w
  for w in $(app_windows); do titles+=" '$(xdotool getwindowname "$w" 2>/dev/null)'"; done
  fail "no window titled '$1' (the program's windows:${titles:- none})"
}

active_is() {
  local name
  name=$(xdotool getactivewindow getwindowname 2>/dev/null) || return 1
  [[ "$name" == *"$1"* ]]
}
active_is_window() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# Waits until the active window's title contains the text.
wait_active() {
  poll "$E2E_DEADLINE" active_is "$1" ||
    fail "active window is '$(xdotool getactivewindow getwindowname 2>/dev/null)', not '$1'"
}

# Keys and typed text are queued in order for the window that has the focus; what follows waits
# for their effect.
key() { xdotool key --clearmodifiers --delay 60 "$@"; }
clipboard_is() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }
# Chinese text goes in as a paste: xdotool types a character outside the keyboard map by
# remapping a key for a moment, which a slow program can read after the map is back. xclip
# takes the clipboard only after it has gone to the background: the paste waits for it.
paste_text() {
  printf '%s' "$1" | xclip -selection clipboard
  poll "$E2E_DEADLINE" clipboard_is "$1" || fail "the clipboard never held '$1'"
  key ctrl+v
}
type_text() { xdotool type --clearmodifiers --delay 40 "$1"; }

window_gone() { [[ $'\n'"$(app_windows)"$'\n' != *$'\n'"$1"$'\n'* ]]; }
# Answers the box now active (a message or a question with the program's title) with the keys,
# and waits until it is gone: a key sent to the window behind before then would be lost.
answer_box() {  # keys (default Return)
  wait_active "Quenlix-Oramund制作"
  local box
  box=$(xdotool getactivewindow)
  key "${@:-Return}"
  poll "$E2E_DEADLINE" window_gone "$box" || fail "the box '$(xdotool getwindowname "$box")' did not close"
}

# Answers the input box with a text and confirms the message box that follows.
answer_and_confirm() {
  wait_active "$1"
  type_text "$2"
  key Return
  answer_box
}

app_ended() { ! kill -0 "$APP_PID" 2>/dev/null; }
# Waits for the program to end and sets EXIT_CODE to its exit status. Not to be called in a
# command substitution: a subshell cannot wait for its parent's child.
wait_exit() {
  poll "$E2E_DEADLINE" app_ended || fail "the program did not end"
  EXIT_CODE=0
  wait "$APP_PID" || EXIT_CODE=$?
  APP_PID=""
}

file_holds() {  # file, expected bytes as od -c shows them
  [ "$(od -An -c < "$1" 2>/dev/null || echo missing)" = "$2" ]
}
# Waits until the file holds exactly the bytes (a printf format).
expect_bytes() {  # file, expected bytes as printf format
  local want
  want=$(printf "$2" | od -An -c)
  poll "$E2E_DEADLINE" file_holds "$1" "$want" ||
    fail "$1 holds:$(od -An -c < "$1" 2>/dev/null || echo missing)
expected:$want"
}

# Clicks (or with a count, multi-clicks) at a point of a window's client area. The pointer's
# move and the clicks reach the X server, and so the program, in this order.
click_at() {  # window id, x, y, [count]
  xdotool mousemove --window "$1" "$2" "$3"
  xdotool click --repeat "${4:-1}" --delay 80 1
}

# The lines of the last whole report on the window (its objectName) in the program's log.
last_report() {  # window name
  awk -v win="$1" '$1 == "gmscribe-geometry" {
      lines[$2] = lines[$2] $0 "\n"
      if ($3 == "end" && $4 == win) last = $2
    }
    END { if (last != "") printf "%s", lines[last] }' "$E2E_TMP/app.log"
}
# "x y width height min-width min-height row-height holder" of a control in the last report.
control_fields() {  # window name, control name
  last_report "$1" | awk -v c="$2" '$3 == "control" && $5 == c { print $6, $7, $8, $9, $10, $11, $12, $13; found = 1 }
    END { exit !found }'
}
# "x y width height id" of the window's client area in its last report.
window_fields() {  # window name
  last_report "$1" | awk '$3 == "window" { print $5, $6, $7, $8, $9 }'
}
# True when the last report on the window is where and as large as the X server has it now (a
# window placed again by the program or the window manager is reported again after).
report_is_current() {  # window name
  local x y w h id
  read -r x y w h id < <(window_fields "$1") || return 1
  [ "$(xwininfo -id "$id" 2>/dev/null | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
      /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END {print x, y, w, h}')" = "$x $y $w $h" ]
}
current_control() { report_is_current "$1" && control_fields "$1" "$2"; }
# Waits for a report, true to the screen, that has the control, and prints its fields.
control_rect() {  # window name, control name
  poll "$E2E_DEADLINE" current_control "$1" "$2" >/dev/null ||
    fail "the program reported no control $2 in $1 where the window is (window: $(window_fields "$1"))"
  control_fields "$1" "$2"
}
# Waits until the last report on the window gives it this size.
wait_reported_size() {  # window name, width, height
  reported_size_is() { [ "$(window_fields "$1" | cut -d' ' -f3,4)" = "$2 $3" ]; }
  poll "$E2E_DEADLINE" reported_size_is "$@" && poll "$E2E_DEADLINE" report_is_current "$1" ||
    fail "the program reports $1 as '$(window_fields "$1")', not of size $2x$3"
}
# Clicks (or multi-clicks) a control where the program reports it: at its middle, or at a point
# of it given from its top-left corner (a negative row: that many rows of a list down, at their
# middle).
click_control() {  # window name, control name, [count], [x y from the corner]
  local x y w h mw mh row holder
  read -r x y w h mw mh row holder < <(control_rect "$1" "$2")
  local px=$((x + w / 2)) py=$((y + h / 2))
  if [ $# -ge 5 ]; then px=$((x + $4)); py=$((y + $5)); fi
  xdotool mousemove --sync "$px" "$py"
  xdotool click --repeat "${3:-1}" --delay 80 1
}
# Clicks row n (from 0) of a list where the program reports its rows.
click_row() {  # window name, list name, row
  local x y w h mw mh row holder
  read -r x y w h mw mh row holder < <(control_rect "$1" "$2")
  [ "$row" -gt 0 ] || fail "the list $2 of $1 has no rows to click"
  xdotool mousemove --sync $((x + w / 3)) $((y + 2 + row * $3 + row / 2))
  xdotool click 1
}

open_tool() {  # title regex, keys in the main window that open it; prints the window id
  local title=$1
  shift
  local main
  main=$(wait_window "为了昔日的梦想")
  xdotool windowactivate --sync "$main"
  key "$@"
  local id
  id=$(wait_window "$title")
  xdotool windowactivate --sync "$id" 2>/dev/null || true
  # Placed and given the focus by the window manager before its controls are clicked.
  poll "$E2E_DEADLINE" active_is_window "$id" || true
  echo "$id"
}
