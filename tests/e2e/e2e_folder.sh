#!/usr/bin/env bash
# Which folder the program works in, as an installed program is started: the program lies in a
# folder of its own (as /usr/bin) that holds no tables.
#  - started inside a server folder: that folder (SCript is made there, not beside the program);
#  - given a folder: that one, wherever it was started;
#  - given a folder that is not there: a message, and the program ends;
#  - given an option nobody knows: refused with the usage before any window;
#  - started elsewhere with no argument: a folder dialog, and the folder chosen in it;
#  - a "script" folder in other letter case is used, no second SCript made.
source "$(dirname "$0")/lib.sh"
start_display
BIN=$E2E_TMP/bin
mkdir -p "$BIN"
cp "$(readlink -f "$E2E_BIN")" "$BIN/gmscribe"
S=$E2E_SERVER
rm -f "$S/gmscribe"
MAIN="Quenlix-为了昔日的梦想-Oramund制作"

run_in() {  # folder to start in, arguments...
  local folder=$1
  shift
  (cd "$folder" && exec "$BIN/gmscribe" "$@") >"$E2E_TMP/app.log" 2>&1 &
  APP_PID=$!
}
end_app() {
  kill "$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
}

# Inside the server folder.
run_in "$S"
wait_window "$MAIN" >/dev/null
[ -d "$S/SCript" ] || fail "started inside the server folder, the program made no SCript there"
[ ! -e "$BIN/SCript" ] || fail "SCript was made beside the program"
end_app
rm -rf "$S/SCript"

# A folder given, started from / .
mkdir -p "$E2E_TMP/other"
cp -r "$S" "$E2E_TMP/other/gmsv"
run_in / "$E2E_TMP/other/gmsv"
wait_window "$MAIN" >/dev/null
[ -d "$E2E_TMP/other/gmsv/SCript" ] || fail "the folder given was not used"
[ ! -e "$S/SCript" ] && [ ! -e "$BIN/SCript" ] || fail "a folder other than the one given was used"
end_app

# A relative folder given, after one of Qt's own options (options are no folders).
run_in "$E2E_TMP/other" -reverse gmsv
wait_window "$MAIN" >/dev/null
end_app

# An option nobody knows: refused in Chinese with the usage, exit status 2, no window.
run_in "$E2E_TMP/other" --no-such-option gmsv
wait_exit
[ "$EXIT_CODE" = 2 ] || fail "an unknown option ended with $EXIT_CODE, not 2"
grep -q "没有“--no-such-option”这个选项" "$E2E_TMP/app.log" || fail "no word of the unknown option: $(cat "$E2E_TMP/app.log")"
grep -q "用法" "$E2E_TMP/app.log" || fail "no usage after the unknown option"

# A folder that is not there.
run_in / "$E2E_TMP/nowhere"
wait_window "^Quenlix-Oramund制作$" >/dev/null
key Return
wait_exit
[ "$EXIT_CODE" != 0 ] || fail "the program went on without its folder"
grep -q "找不到文件夹" "$E2E_TMP/app.log" || fail "no word of the missing folder: $(cat "$E2E_TMP/app.log")"

# No tables here nor beside the program: the folder dialog, answered with the server folder.
mkdir -p "$E2E_TMP/empty"
run_in "$E2E_TMP/empty"
dialog=$(wait_window "请选择服务端的数据文件夹")
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
poll "$E2E_DEADLINE" active_is_window "$dialog" || true
key ctrl+a
type_text "$S"
key Return
# Qt's own dialog may first open the folder typed; a second Return chooses it.
main_shown() { find_window "$MAIN" >/dev/null; }
if ! poll 2 main_shown && find_window "请选择服务端的数据文件夹" >/dev/null; then key Return; fi
wait_window "$MAIN" >/dev/null
[ -d "$S/SCript" ] || fail "the folder chosen in the dialog was not used"
[ ! -e "$E2E_TMP/empty/SCript" ] || fail "SCript was made in the folder the program was started in"
end_app
rm -rf "$S/SCript"

# The dialog cancelled: the program ends and makes nothing.
run_in "$E2E_TMP/empty"
wait_window "请选择服务端的数据文件夹" >/dev/null
key Escape
wait_exit >/dev/null
[ -z "$(ls -A "$E2E_TMP/empty")" ] || fail "a cancelled start left files behind"

# A lower-case script folder is the output folder.
mkdir -p "$S/script"
run_in "$S"
wait_window "$MAIN" >/dev/null
end_app
[ ! -e "$S/SCript" ] || fail "a second output folder SCript was made beside script"
echo "PASS: the folder given, the current folder, the dialog, and script in other letter case"
