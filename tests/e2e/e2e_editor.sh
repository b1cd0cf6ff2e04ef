#!/usr/bin/env bash
# The real program under Xvfb: a UTF-8 script with LF line ends is opened through the real file
# dialog (Ctrl+O), edited, and saved with Ctrl+S under the name the save offers; the file keeps
# its encoding and line ends. Saving over another script and replacing unsaved text with a
# generated block ask first. A generated block is a new script, saved in GBK with CR LF.
source "$(dirname "$0")/lib.sh"
mkdir -p "$E2E_SERVER/SCript"
printf 'block \nWindow "\xe4\xbd\xa0\xe5\xa5\xbd\xe5\x90\x97\xef\xbc\x9f",next\nendif\n' > "$E2E_SERVER/SCript/old.txt"
start_display
start_app

main=$(wait_window "Quenlix-为了昔日的梦想-Oramund制作")
xdotool windowactivate --sync "$main"
key ctrl+o
wait_active "打开脚本"
type_text "old.txt"
key Return
wait_active "为了昔日的梦想"
# At the end of the script, a new line; then the save offers "old", which Enter takes.
key ctrl+End
key Return
type_text "item 12 "
key ctrl+s
answer_and_confirm "保存" ""
expect_bytes "$E2E_SERVER/SCript/old.txt" 'block \nWindow "\xe4\xbd\xa0\xe5\xa5\xbd\xe5\x90\x97\xef\xbc\x9f",next\nendif\nitem 12 \n'

# A file outside SCript is refused with a message and the script stays.
key ctrl+o
wait_active "打开脚本"
type_text "$E2E_SERVER/itemset.txt"
key Return
answer_box
wait_active "为了昔日的梦想"

# Ctrl+F opens the find bar and Esc closes it again; the script area takes the keys after.
key ctrl+f
type_text "item"
key Escape
type_text "X"
key ctrl+s
answer_and_confirm "保存" "typed"
expect_bytes "$E2E_SERVER/SCript/typed.txt" 'block \nWindow "\xe4\xbd\xa0\xe5\xa5\xbd\xe5\x90\x97\xef\xbc\x9f",next\nendif\nX 12 \n'

# Saved under the name of another script, the question comes first, and Enter (No) keeps it.
type_text "Y"
key ctrl+s
answer_and_confirm "保存" "old"
wait_active "为了昔日的梦想"
expect_bytes "$E2E_SERVER/SCript/old.txt" 'block \nWindow "\xe4\xbd\xa0\xe5\xa5\xbd\xe5\x90\x97\xef\xbc\x9f",next\nendif\nitem 12 \n'
# A generated block asks before it replaces the unsaved text; Enter (No) keeps the text.
key ctrl+i
wait_active "设置"
type_text "4711"
key Return
answer_box
wait_active "为了昔日的梦想"
key ctrl+s
answer_and_confirm "保存" "kept"
expect_bytes "$E2E_SERVER/SCript/kept.txt" 'block \nWindow "\xe4\xbd\xa0\xe5\xa5\xbd\xe5\x90\x97\xef\xbc\x9f",next\nendif\nXY 12 \n'

key ctrl+i
wait_active "设置"
type_text "4711"
key Return
wait_active "为了昔日的梦想"
key ctrl+s
answer_and_confirm "保存" "new"
expect_bytes "$E2E_SERVER/SCript/new.txt" 'block \r\nif itemspace >= 1 \r\n        Giveitem 4711\r\nelse \r\n        Endwindow "\xc4\xe3\xb5\xc4\xce\xef\xc6\xb7\xc0\xb8\xc2\xfa\xc1\xcb!"\r\nendif\r\n'
echo "e2e_editor: ok"
