#!/usr/bin/env bash
# Every tool window under a real window manager, used with mouse and keyboard: each writes its
# file, and what was there before is still there byte for byte.
# Controls are clicked where the program reports them (lib.sh: click_control).
source "$(dirname "$0")/lib.sh"
start_display
start_app
S=$E2E_SERVER
snapshot() { cp "$S/$1" "$E2E_TMP/$1.before"; }
# The file is its old bytes followed by exactly the given bytes.
expect_appended() {  # file, added bytes (printf format)
  local before=$E2E_TMP/$1.before
  local n
  n=$(stat -c %s "$before")
  cmp -s -n "$n" "$before" "$S/$1" || fail "$1 no longer starts with its old bytes"
  local want got
  want=$(printf "$2" | od -An -c)
  got=$(tail -c +"$((n + 1))" "$S/$1" | od -An -c)
  [ "$want" = "$got" ] || fail "$1 gained:$got
expected:$want"
}

# Main window: a name prefix in the item search, a click on the first result, "物品", save.
main=$(wait_window "为了昔日的梦想")
xdotool windowactivate --sync "$main"
click_control frmmain txtsearch
paste_text "铜"
sleep 1  # the search runs on the change; give a slow (sanitized) build time to list
click_row frmmain lsfind 0
click_control frmmain item
key ctrl+s
answer_and_confirm "保存" "lookup"
expect_bytes "$S/SCript/lookup.txt" 'item 12 \r\n'

# Warp stone: points and ID typed in focus order, the record composed by a double-click on the
# code box and appended to npc.txt (a CR LF file) with Command2.
snapshot npc.txt
warp=$(open_tool "Warp传送石" ctrl+w)
key Tab; type_text "1000 230 110"
key Tab; type_text "2000 45 67"
key Tab; type_text "501"
key Tab
key Tab; type_text "Stone"
click_control frmwarp txtWord 2
click_control frmwarp Command2
answer_box
T=$'\t'
expect_appended npc.txt "\r\nWarp\tStone\t0\t501\t0\t1\t1\t0\t1000\t230\t110\t230\t110\t230\t110\t230\t110\t1\t0\t0\t103010\t0\t1\t0\t0|2000|45|67|15||0|0|||||\r\n"

# Warp point editor: one entry added and saved.
snapshot warp.txt
warpw=$(open_tool "Warp.txt文件的读写" alt+a Return)
click_control frmwarpw bh; type_text "7"
click_control frmwarpw qs; type_text "100,10,20"
click_control frmwarpw mw; type_text "200,30,40"
click_control frmwarpw Command1
click_control frmwarpw Command3
answer_box
expect_appended warp.txt '7\t100\t10\t20\t200\t30\t40\r\n'

# Title linker: item ID typed, a title picked from the list, the link added (an LF-only file).
snapshot titleconfig.txt
title=$(open_tool "装备与称号" alt+i Return)
click_control frmtitle wpid; key ctrl+a; type_text "12"
click_row frmtitle lst 1
click_control frmtitle ADDR
answer_box
expect_appended titleconfig.txt 'EQUIPEVENT=0,EQUIPITEM=12,TITLE=2\n'

# Command library: one command with a note added to the built-in list and saved.
code=$(open_tool "更多NPC命令" ctrl+m)
click_control frmcode Text1; type_text "mycmd:my note"
click_control frmcode Command1
click_control frmcode Command2
answer_box
[ "$(wc -l < "$S/NPC常用代码.txt")" = 24 ] || fail "the command file does not hold 24 lines"
[ "$(wc -l < "$S/NPC常用代码~.txt")" = 24 ] || fail "the note file does not hold 24 lines"
[ "$(tail -n1 "$S/NPC常用代码.txt" | od -An -c)" = "$(printf 'mycmd\r\n' | od -An -c)" ] || fail "last command"
[ "$(tail -n1 "$S/NPC常用代码~.txt" | od -An -c)" = "$(printf 'my note\r\n' | od -An -c)" ] || fail "last note"
[ "$(head -n1 "$S/NPC常用代码.txt" | od -An -c)" = "$(printf 'level \r\n' | od -An -c)" ] || fail "first command"

# Monster ability maker: the record of the after-load defaults composed and saved as a copy.
ebase=$(open_tool "怪物能力的制作" alt+e Return)
click_control frmebase txtcode 2
click_control frmebase stt
answer_box
expect_bytes "$S/SCript/enemybase~.txt" '\t\t\t\t0\t\t\t\t\t\t50\t0\t100\t\t\t\t\t\t\t\t\t\t\t\t\t100\t100\t\t\t0\t\t100\t0\t\t\t0\t7300\t7400\t\t\t\t\t\t\t\t\r\n'

kill -0 "$APP_PID" || fail "the program ended"
echo "e2e_tools: ok"
