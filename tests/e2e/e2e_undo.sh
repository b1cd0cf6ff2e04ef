#!/usr/bin/env bash
# The real program appends a warp stone to npc.txt, then the menu's 撤销上次写入 takes it back:
# npc.txt is byte for byte what it was, and its old bytes are kept in SCript/备份.
source "$(dirname "$0")/lib.sh"
start_display
start_app
S=$E2E_SERVER
cp "$S/npc.txt" "$E2E_TMP/npc.before"

warp=$(open_tool "Warp传送石" ctrl+w)
key Tab; type_text "1000 230 110"
key Tab; type_text "2000 45 67"
key Tab; type_text "777001"
key Tab
key Tab; type_text "Undo"
click_control frmwarp txtWord 2
click_control frmwarp Command2
answer_box
cmp -s "$E2E_TMP/npc.before" "$S/npc.txt" && fail "the stone was not appended to npc.txt"
grep -q $'Warp\tUndo\t0\t777001' "$S/npc.txt" || fail "npc.txt does not hold the new stone"
backups=("$S"/SCript/备份/npc.txt/*.txt)
[ "${#backups[@]}" = 1 ] && [ -f "${backups[0]}" ] || fail "no single backup of npc.txt"
cmp -s "$E2E_TMP/npc.before" "${backups[0]}" || fail "the backup is not npc.txt as it was"

# 脚本相关操作(&A), its second item; the question is answered Yes, the message confirmed.
main=$(wait_window "为了昔日的梦想")
xdotool windowactivate --sync "$main"
key alt+a Down Return
answer_box alt+y
answer_box
same_as_before() { cmp -s "$E2E_TMP/npc.before" "$S/npc.txt"; }
poll "$E2E_DEADLINE" same_as_before || fail "npc.txt is not byte for byte what it was before"

kill -0 "$APP_PID" || fail "the program ended"
echo "e2e_undo: ok"
