#!/usr/bin/env bash
# The real program under Xvfb and openbox, driven from the keyboard: it creates SCript, saves a
# typed script with Ctrl+S, cuts with Ctrl+X inside the script area, and ends on "退出".
source "$(dirname "$0")/lib.sh"
start_display
start_app

[ -d "$E2E_SERVER/SCript" ] || fail "SCript was not created in the server folder"

main=$(wait_window "Quenlix-为了昔日的梦想-Oramund制作")
xdotool windowactivate --sync "$main"
type_text "block item 1"
key Return
type_text "endif"
key ctrl+s
answer_and_confirm "保存" "e2e"
expect_bytes "$E2E_SERVER/SCript/e2e.txt" 'block item 1\r\nendif\r\n'

# Ctrl+X in the script area cuts the selection; the program keeps running (the save after it
# shows that it went on).
key ctrl+a
key ctrl+x
type_text "after"
key ctrl+s
answer_and_confirm "保存" "cut"
expect_bytes "$E2E_SERVER/SCript/cut.txt" 'after\r\n'
kill -0 "$APP_PID" || fail "Ctrl+X in the script area ended the program"

# With the focus on a button (Ctrl+Tab leaves the script area, where Tab types a TAB), Ctrl+X
# is "退出": the program ends at once, with code 0.
key ctrl+Tab
key ctrl+x
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after Ctrl+X"

# "退出" through the menu's access key: Alt+N opens the first menu, Up wraps to its last item.
start_app
main=$(wait_window "Quenlix-为了昔日的梦想-Oramund制作")
xdotool windowactivate --sync "$main"
key alt+n
key Up
key Return
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after 退出 from the menu"
echo "e2e_main: ok"
