# Helpers for the end-to-end tests: a private X server with a window manager, the program
# started from a temporary server folder, and waiting for windows.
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

start_display() {
  exec 5> "$E2E_TMP/display"
  Xvfb -displayfd 5 -screen 0 1280x900x24 -nolisten tcp >"$E2E_TMP/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do [ -s "$E2E_TMP/display" ] && break; sleep 0.05; done
  export DISPLAY=:$(head -n1 "$E2E_TMP/display")
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  openbox >"$E2E_TMP/openbox.log" 2>&1 &
  WM_PID=$!
  sleep 0.5
}

start_app() {
  (cd / && exec "$E2E_SERVER/gmscribe") >"$E2E_TMP/app.log" 2>&1 &
  APP_PID=$!
  wait_window "Quenlix-为了昔日的梦想-Oramund制作" >/dev/null
}

# Prints the id of the first visible window whose title matches the text (a regular expression).
wait_window() {
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  cat "$E2E_TMP/app.log" >&2 || true
  fail "no window titled '$1'"
}

# Waits until the active window's title contains the text.
wait_active() {
  for _ in $(seq 100); do
    local name
    name=$(xdotool getactivewindow getwindowname 2>/dev/null || true)
    [[ "$name" == *"$1"* ]] && return 0
    sleep 0.1
  done
  fail "active window is '$(xdotool getactivewindow getwindowname 2>/dev/null)', not '$1'"
}

key() { xdotool key --clearmodifiers --delay 60 "$@"; sleep 0.25; }
# Chinese text goes in as a paste: xdotool types a character outside the keyboard map by
# remapping a key for a moment, which a slow program can read after the map is back.
paste_text() {
  printf '%s' "$1" | xclip -selection clipboard
  key ctrl+v
}
type_text() { xdotool type --clearmodifiers --delay 40 "$1"; sleep 0.25; }

# Answers the input box with a text and confirms the message box that follows.
answer_and_confirm() {
  wait_active "$1"
  type_text "$2"
  key Return
  wait_active "Quenlix-Oramund制作"
  key Return
}

wait_exit() {
  local code=""
  for _ in $(seq 100); do
    if ! kill -0 "$APP_PID" 2>/dev/null; then
      wait "$APP_PID" && code=0 || code=$?
      APP_PID=""
      echo "$code"
      return 0
    fi
    sleep 0.1
  done
  fail "the program did not end"
}

expect_bytes() {  # file, expected bytes as printf format
  local want got
  want=$(printf "$2" | od -An -c)
  got=$(od -An -c < "$1" 2>/dev/null || echo missing)
  [ "$want" = "$got" ] || fail "$1 holds:$got
expected:$want"
}

# Clicks (or with a count, multi-clicks) at a point of a window's client area.
click_at() {  # window id, x, y, [count]
  xdotool mousemove --window "$1" "$2" "$3"
  sleep 0.15
  xdotool click --repeat "${4:-1}" --delay 80 1
  sleep 0.3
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
  sleep 0.3
  echo "$id"
}
