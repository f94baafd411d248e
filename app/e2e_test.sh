#!/usr/bin/env bash
# Runs iso2tlv as the operator does, on a real 80x25 terminal under tmux:
# a conversion of the worked example (the bore program compared byte for
# byte), then a missing source file (the report on the screen) and Ctrl-C
# (exit code 0, the terminal's modes given back, the shell going on below
# the report); and the refusal to start without a terminal. Signals during
# the passes: signal_test.sh.
#
# Usage: e2e_test.sh path/to/iso2tlv
set -euo pipefail

program=$(realpath "$1")
source "$(dirname "$0")/../testing/tmux_harness.sh"

# Starts the program in its own 80x25 session in work/session, from a shell
# that records the terminal's modes before and after and the exit code, and
# then writes a line of its own where it goes on.
start() {
  local session=$1
  mkdir -p "$work/$session"
  cat >"$work/$session/run.sh" <<EOF
cd '$work/$session'
stty -g > stty.before
'$program'
echo \$? > rc.tmp && mv rc.tmp rc
stty -g > stty.after.tmp && mv stty.after.tmp stty.after
echo "$shell_line"
exec sleep 600
EOF
  t new-session -d -s "$session" -x 80 -y 25 "env LANG=C.UTF-8 bash '$work/$session/run.sh'"
}

# Capture-pane drops the blanks at the end of a line.
first_prompt="          Введи Имя ввод-файла (*.*)          >"
report_line="                      Файл транслирован в -> PART.tlv !!!"
shell_line="the shell goes on here"

# The shell's line on the given row, once the program has ended.
shell_line_shown() { screen_of "$1" | grep -q "$shell_line"; }
expect_shell_on_row() {
  wait_for "$1" "the shell's line" shell_line_shown "$1"
  expect_line "$1" "$2" "$shell_line"
}

convert() {
  local session=convert
  mkdir -p "$work/$session"
  printf '%%\r\nG90 G00 X0 Y0\r\nZ-2\r\nG01 X3 Y4\r\nX4 Y4\r\nX6 Y4\r\nM30\r\n' \
    >"$work/$session/PART.ISO"
  printf '%%\r\nG90 G00 X0 Y0\r\nZ-2\r\nZ5F1000\r\nX3Y4\r\nZ-2F100\r\nZ5F1000\r\nX6Y4\r\nZ-2F100\r\nZ5F1000\r\nM30\r\n\003\r\n' \
    >"$work/expected.tlv"
  start "$session"
  wait_for "$session" "the first prompt" line_is "$session" 10 "$first_prompt"
  expect_line "$session" 6 "    |                  веpсия для Bosch CC-300                    |"
  expect_line "$session" 7 "    |  Программа iso2tlv          Ver.0.5 от 12.05.2000 г.        |"

  t send-keys -t "$session" PART.ISO Enter 2 Enter Enter Enter Enter
  wait_for "$session" "the final report" line_is "$session" 12 "$report_line"
  expect_clean_end "$session"
  expect_shell_on_row "$session" 13
  cmp "$work/expected.tlv" "$work/$session/PART.tlv" ||
    fail "$session" "the bore program differs from the worked example's"
  echo "ok: worked example converted"
}

missing_then_break() {
  local session=missing
  start "$session"
  wait_for "$session" "the first prompt" line_is "$session" 10 "$first_prompt"
  t send-keys -t "$session" NOSUCH.ISO Enter 2 Enter Enter Enter Enter
  wait_for "$session" "the file-not-found report" line_is "$session" 15 \
    "                    Файл не найден..."
  # The dialogue waits again after the first prompt, the old name visible.
  wait_for "$session" "the cursor back at the first entry" \
    cursor_is "$session" "48,9,1"
  expect_line "$session" 10 "$first_prompt NOSUCH.ISO"
  [[ ! -e "$work/$session/NOSUCH.tlv" ]] || fail "$session" "a bore program was created"

  # The shell goes on below the report, not below the entry it writes over.
  t send-keys -t "$session" C-c
  expect_clean_end "$session"
  expect_shell_on_row "$session" 16
  expect_line "$session" 15 "                    Файл не найден..."
  echo "ok: missing file reported, Ctrl-C ends the program below the report"
}

# Without a terminal there is no dialogue: one line on standard error, exit 2.
no_terminal() {
  local rc=0
  "$program" </dev/null >"$work/no_terminal.out" 2>"$work/no_terminal.err" || rc=$?
  [[ $rc == 2 ]] || { echo "FAIL [no terminal]: exit code $rc, expected 2"; exit 1; }
  [[ ! -s "$work/no_terminal.out" && "$(wc -l <"$work/no_terminal.err")" == 1 ]] ||
    { echo "FAIL [no terminal]: expected one line on standard error only"; exit 1; }
  echo "ok: no terminal, no dialogue"
}

convert
missing_then_break
no_terminal
echo "3 passed, 0 failed"
