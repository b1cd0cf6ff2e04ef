#!/usr/bin/env bash
# The Windows package as a user gets it, under Wine: the zip unpacked into a folder of its own
# and run in a new Wine prefix with nothing but its own DLLs, on a copy of the sample server
# folder named in Chinese.
#   1. --check into a pipe prints what the Linux build prints for the folder, byte for byte after
#      the folder's own spelling at the start of each line, with
#      the same exit status; from both programs (the console one and the window one).
#   2. --check in a console whose code page is 936 (a Chinese cmd.exe) shows the Chinese.
#   3. The window program, whose Windows environment has no DISPLAY, opens the folder given on
#      its command line and appends a warp stone to npc.txt through its window.
# Usage: tests/windows/smoke.sh ZIP LINUX_PROGRAM
set -euo pipefail
zip=$(readlink -f "$1")
linux_program=$(readlink -f "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
# GMSCRIBE_SMOKE_SHOT=FILE.png: the screen at a failure of the window part, for a look.
fail() {
  if [ -n "${GMSCRIBE_SMOKE_SHOT:-}" ] && [ -n "${DISPLAY:-}" ]; then import -window root "$GMSCRIBE_SMOKE_SHOT" 2>/dev/null || true; fi
  echo "FAIL: $*" >&2
  exit 1
}
say() { echo "smoke: $*" >&2; }
"$root/scripts/setup" wine xvfb xauth openbox xdotool x11-utils unzip bsdutils >&2

work=$(mktemp -d "${TMPDIR:-/tmp}/gmscribe-smoke.XXXXXX")
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

unzip -q "$zip" -d "$work/app"
app=$(find "$work/app" -mindepth 1 -maxdepth 1 -type d | head -n 1)
[ -f "$app/gmscribe.exe" ] && [ -f "$app/gmscribe-cli.exe" ] || fail "the zip holds no gmscribe.exe and gmscribe-cli.exe"

export WINEPREFIX
WINEPREFIX=$("$root/scripts/wine-prefix" "$work/prefix" | tail -n 1)
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEPATH QT_QPA_PLATFORM
# Not holding this script's output open (see scripts/wine-run).
wineserver -p5 </dev/null >/dev/null 2>&1 || true
win() { local p=$1; echo "Z:${p//\//\\}"; }

data="$work/中文目录"
mkdir -p "$data"
cp "$root"/examples/*.txt "$data/"

# Every line of standard input without the prefix given (a line without it fails the compare).
strip_prefix() {
  python3 -c 'import sys
p = sys.argv[1].encode()
for line in sys.stdin.buffer:
    sys.stdout.buffer.write(line[len(p):] if line.startswith(p) else b"?" + line)' "$1"
}

# 1. Into a pipe: UTF-8, the Linux bytes apart from the folder's spelling.
want_status=0
env -u DISPLAY "$linux_program" --check "$data" >"$work/linux.out" 2>/dev/null || want_status=$?
[ -s "$work/linux.out" ] || fail "the Linux build found nothing to print in the sample folder"
for exe in gmscribe-cli.exe gmscribe.exe; do
  status=0
  wine "$app/$exe" --check "$(win "$data")" >"$work/win.out" 2>"$work/win.err" </dev/null || status=$?
  [ "$status" -eq "$want_status" ] || fail "$exe --check: exit $status, the Linux build $want_status; $(cat "$work/win.err")"
  # Each line starts with the folder as it was given, in each system's own spelling of it.
  strip_prefix "$data/" <"$work/linux.out" >"$work/linux.rel"
  strip_prefix "$(win "$data")\\" <"$work/win.out" >"$work/win.rel"
  cmp -s "$work/linux.rel" "$work/win.rel" ||
    fail "$exe --check printed other bytes than the Linux build: $(diff "$work/linux.rel" "$work/win.rel" | head -n 5)"
  grep -q "中文目录" "$work/win.err" || fail "$exe --check does not name the folder 中文目录: $(cat "$work/win.err")"
done
say "--check into a pipe: the Linux build's $(wc -l <"$work/linux.out") lines, exit $want_status"

# 2. In a console of code page 936. The console shows what was written in wide characters;
# UTF-8 bytes written into it would be read as GBK and come out garbled. script(1) gives Wine
# a terminal, so that the program's standard output is a console.
# The start of the first problem after the folder: short enough for one row of the console,
# which wraps longer lines.
first=$(strip_prefix "$data/" <"$work/linux.out" | head -n 1 |
  python3 -c 'import sys; print(sys.stdin.read().rstrip("\r\n")[:24])')
for exe in gmscribe-cli.exe gmscribe.exe; do
  script -qec "wine cmd /c \"chcp 936 >nul & $(win "$app/$exe") --check $(win "$data")\"" /dev/null \
    </dev/null >"$work/console.out" 2>&1 || true
  tr -d '\r' <"$work/console.out" | grep -qF "$first" ||
    fail "$exe --check in a CP936 console does not show '$first'; it showed: $(head -c 400 "$work/console.out")"
done
say "--check in a CP936 console shows: $first"

# 3. The window program without DISPLAY in its Windows environment (Wine itself draws on Xvfb).
exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -n 1 "$work/display")
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1
wine cmd /c "set DISPLAY=&& set >$(win "$work/env.txt") && $(win "$app/gmscribe.exe") $(win "$data")" \
  >"$work/app.log" 2>&1 </dev/null &
pids+=($!)
find_window() {  # title part; prints the first visible window's id
  local id
  for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    [[ "$(xdotool getwindowname "$id" 2>/dev/null)" == *"$1"* ]] && { echo "$id"; return 0; }
  done
  return 1
}
wait_window() {
  local id
  for _ in $(seq 600); do id=$(find_window "$1") && { echo "$id"; return 0; }; sleep 0.1; done
  fail "no window titled '$1' ($(cat "$work/app.log"))"
}
main=$(wait_window "为了昔日的梦想")
if grep -qa '^DISPLAY=' "$work/env.txt"; then fail "the program's Windows environment still had DISPLAY"; fi
say "the window program started without DISPLAY and opened $(xdotool getwindowname "$main")"

key() { xdotool key --clearmodifiers --delay 80 "$@"; }
type_text() { xdotool type --clearmodifiers --delay 60 "$1"; }
frame_x=0 frame_y=0
click_at() {
  xdotool mousemove --window "$1" "$(($2 + frame_x))" "$(($3 + frame_y))"
  xdotool click --repeat "${4:-1}" --delay 100 1
}
cp "$data/npc.txt" "$work/npc.before"
xdotool windowactivate --sync "$main" 2>/dev/null || true
key ctrl+w
warp=$(wait_window "Warp传送石")
# The windows are translucent-capable (layered), and Wine draws the frame of a layered window
# itself: X sees frame and client as one window. The frame is what the warp window (415 x 300
# inside) has around it; the points below are client points, as in the Linux end-to-end test.
width=$(xwininfo -id "$warp" | sed -n 's/^ *Width: //p')
height=$(xwininfo -id "$warp" | sed -n 's/^ *Height: //p')
frame_x=$(((width - 415) / 2))
frame_y=$((height - 300 - frame_x))
say "the warp window's frame: $frame_x px at the sides, $frame_y px on top"
xdotool windowactivate --sync "$warp" 2>/dev/null || true
sleep 1
key Tab; type_text "1000 230 110"
key Tab; type_text "2000 45 67"
key Tab; type_text "501"
key Tab
key Tab; type_text "Stone"
click_at "$warp" 199 236 2
sleep 1
click_at "$warp" 334 136
want=$(printf '\r\nWarp\tStone\t0\t501\t0\t1\t1\t0\t1000\t230\t110\t230\t110\t230\t110\t230\t110\t1\t0\t0\t103010\t0\t1\t0\t0|2000|45|67|15||0|0|||||\r\n' | od -An -c)
n=$(stat -c %s "$work/npc.before")
for _ in $(seq 100); do
  [ "$(stat -c %s "$data/npc.txt")" -gt "$n" ] && break
  sleep 0.1
done
cmp -s -n "$n" "$work/npc.before" "$data/npc.txt" || fail "npc.txt no longer starts with its old bytes"
got=$(tail -c +"$((n + 1))" "$data/npc.txt" | od -An -c)
[ "$got" = "$want" ] || fail "npc.txt gained:$got
expected:$want"
say "the warp stone was appended to 中文目录/npc.txt"
echo "PASS: the Windows package under Wine"
