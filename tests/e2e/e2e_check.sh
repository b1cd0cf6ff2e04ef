#!/usr/bin/env bash
# The check window of the real program with its address space capped, as on a small server, over
# a titlename.txt holding the same ID on each of four million lines: whether the check runs out
# of memory on its thread or gets to the end, the program goes on, the script typed in its main
# window unsaved and still there. Before, a cap that let the table be read but not its four
# million problems be listed ended the whole program with an uncaught std::bad_alloc.
source "$(dirname "$0")/lib.sh"

if grep -qa __asan_init "$E2E_BIN"; then
  echo "SKIP: AddressSanitizer reserves more address space than any cap leaves"
  exit 77
fi
command -v prlimit >/dev/null || { echo "SKIP: prlimit is not installed"; exit 77; }

awk 'BEGIN { for (i = 0; i < 4000000; i++) printf "1\tA\r\n" }' >"$E2E_SERVER/titlename.txt"
start_display
# The program takes some 450 MB of address space under Xvfb; the check of this table up to
# 900 MB more (it used to take 1.5 GB more): caps from a little too little to enough.
for cap in ${E2E_CHECK_CAPS_MB:-1100 1250 1400}; do
  (cd / && exec prlimit --as=$((cap << 20)) "$E2E_SERVER/gmscribe") >"$E2E_TMP/app.log" 2>&1 &
  APP_PID=$!
  main=$(wait_window "为了昔日的梦想")
  xdotool windowactivate --sync "$main"
  click_control frmmain txtcode
  type_text "unsaved"
  open_tool "检查服务端数据" alt+a Down Down Return >/dev/null
  sleep 3  # the check runs: a second or two, more in a slow build; the program must outlive it
  kill -0 "$APP_PID" 2>/dev/null || { cat "$E2E_TMP/app.log" >&2; fail "the program ended during the check ($cap MB)"; }
  find_window "检查服务端数据" >/dev/null || fail "the check window is gone ($cap MB)"
  # The script is still there, unsaved: the main window's title says so.
  name=$(xdotool getwindowname "$main")
  [[ "$name" == *" *" ]] || fail "the main window's title is '$name' ($cap MB): the typed script is not marked unsaved"
  kill "$APP_PID"
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
done
echo "e2e_check: ok"
