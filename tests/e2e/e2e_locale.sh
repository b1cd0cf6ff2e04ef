#!/usr/bin/env bash
# The real program, and this script's own tools with it, under each locale a fresh server or
# container may have: LANG unset, C and C.UTF-8. The data folder and a script in it are named
# in Chinese; the program is given the folder, shows its Chinese title, opens the script
# through its file dialog (Ctrl+O), saves it back under the name it offers and saves a copy
# under a new Chinese name: every name keeps its bytes, UTF-8 on the disk.
source "$(dirname "$0")/lib.sh"
S=$E2E_TMP/服务端数据
mv "$E2E_SERVER" "$S"
E2E_SERVER=$S
mkdir -p "$S/SCript"
start_display

for lang in unset C C.UTF-8; do
  # For xdotool and xclip as much as for the program.
  unset LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE LANG
  [ "$lang" = unset ] || export LANG=$lang
  # "你好" in GBK, CR LF.
  printf 'block \r\nWindow "\xc4\xe3\xba\xc3",next\r\n' >"$S/SCript/传送.txt"
  rm -f "$S/SCript/新脚本.txt"
  (cd / && exec "$S/gmscribe" "$S") >"$E2E_TMP/app.log" 2>&1 &
  APP_PID=$!
  main=$(wait_window "^Quenlix-为了昔日的梦想-Oramund制作$")
  xdotool windowactivate --sync "$main"
  wait_active "为了昔日的梦想"
  key ctrl+o
  wait_active "打开脚本"
  paste_text "传送.txt"
  key Return
  wait_active "为了昔日的梦想"
  key ctrl+End
  key Return
  type_text "endif"
  key ctrl+s
  answer_and_confirm "保存" ""
  expect_bytes "$S/SCript/传送.txt" 'block \r\nWindow "\xc4\xe3\xba\xc3",next\r\nendif\r\n'
  key ctrl+s
  wait_active "保存"
  key ctrl+a
  paste_text "新脚本"
  key Return
  answer_box
  expect_bytes "$S/SCript/新脚本.txt" 'block \r\nWindow "\xc4\xe3\xba\xc3",next\r\nendif\r\n'
  [ -z "$(ls "$S/SCript" | grep -v -x -e '传送.txt' -e '新脚本.txt' -e '备份')" ] ||
    fail "LANG $lang: SCript holds other names: $(ls "$S/SCript" | od -c | head -n 5)"
  kill "$APP_PID"
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
done
echo "e2e_locale: ok (LANG unset, C, C.UTF-8)"
