#!/usr/bin/env bash
# Runs iso2tlv as the operator does, on a real 80x25 terminal under tmux:
# a conversion of the worked example (the bore program compared byte for
# byte), then a missing source file (the report on the screen) and Ctrl-C
# (exit code 0, the terminal's modes given back, the shell going on below
# the report); and the refusal to start without a terminal. Signals during
# the passes: signal_test.sh.
#
# The Windows build runs the same under Wine, whose console programs run in
# the Unix terminal, through console_witness, which records the Windows
# console's state before and after the program: it must be given back
# exactly. There, Ctrl-C during a long conversion is tested here too (on
# Linux signal_test.sh does it, catching the program in its passes).
#
# Usage: e2e_test.sh path/to/iso2tlv
#        e2e_test.sh --wine path/to/wine_run.sh wine-prefix path/to/console_witness.exe path/to/iso2tlv.exe
set -euo pipefail

wine_run=
if [[ $1 == --wine ]]; then
  command -v wine >/dev/null || { echo "SKIP: wine is not installed"; exit 77; }
  # Wine's console leaves the terminal's Ctrl-C to raise SIGINT, which it
  # turns into the console's Ctrl-C event, and the shells around the
  # program get it too: bash, unlike sh, goes on when its child survives it.
  wine_run="bash $(printf '%q %q' "$(realpath "$2")" "$(realpath -m "$3")")"
  witness=$(realpath "$4")
  shift 4
fi
program=$(realpath "$1")
source "$(dirname "$0")/../testing/tmux_harness.sh"

# The name Wine gives a file of the Linux file system.
windows_name() { local name=${1//\//\\}; echo "Z:$name"; }

# The program as the test runs it, in the directory it works in: itself, or
# under Wine with the console's state written to console.before and
# console.after.
if [[ -n $wine_run ]]; then
  run_program="$wine_run $(printf '%q' "$witness") console.before console.after $(printf '%q' "$(windows_name "$program")")"
  run_alone="$wine_run $(printf '%q' "$program")"
else
  run_program=$(printf '%q' "$program")
  run_alone=$run_program
fi

# Starts the program in its own session (80x25 unless told) in
# work/session, from a shell that records the terminal's modes before and
# after and the exit code, and then writes a line of its own where it goes
# on.
start() {
  local session=$1 width=${2:-80} height=${3:-25}
  mkdir -p "$work/$session"
  cat >"$work/$session/run.sh" <<EOF
cd '$work/$session'
stty -g > stty.before
$run_program
echo \$? > rc.tmp && mv rc.tmp rc
stty -g > stty.after.tmp && mv stty.after.tmp stty.after
echo "$shell_line"
exec sleep 600
EOF
  t new-session -d -s "$session" -x "$width" -y "$height" "env LANG=C.UTF-8 bash '$work/$session/run.sh'"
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

# The program ended with 0 and gave back the terminal, and under Wine the
# console, as it found them.
expect_given_back() {
  local session=$1 dir="$work/$1"
  expect_clean_end "$session"
  [[ -z $wine_run ]] && return
  wait_for "$session" "the console's state after the program" file_exists "$dir/console.after"
  cmp -s "$dir/console.before" "$dir/console.after" ||
    fail "$session" "console not given back: $(diff "$dir/console.before" "$dir/console.after" | tr '\n' ' ')"
}

# Starts the session and waits for the first prompt. Under Wine a start
# that ends before it draws anything (seen once on a loaded machine: the
# program gone, the console blank) is tried once more, and the retry is
# named with what the screen held.
start_at_first_prompt() {
  local session=$1 attempt tries
  for attempt in 1 2; do
    start "$session"
    for ((tries = 0; tries < 300; tries++)); do
      line_is "$session" 10 "$first_prompt" && return 0
      [[ -n $wine_run && -e "$work/$session/rc" ]] && break
      sleep 0.1
    done
    if [[ -z $wine_run || ! -e "$work/$session/rc" || $attempt == 2 ]]; then
      fail "$session" "timed out waiting for the first prompt"
    fi
    echo "again: [$session] the program ended before its first prompt (exit $(cat "$work/$session/rc")," \
      "screen: $(screen_of "$session" | grep -v '^$' | head -3 | tr '\n' '|')); starting it once more"
    t kill-session -t "$session"
    rm -f "$work/$session/rc" "$work/$session"/stty.* "$work/$session"/console.*
  done
}

convert() {
  local session=convert
  mkdir -p "$work/$session"
  printf '%%\r\nG90 G00 X0 Y0\r\nZ-2\r\nG01 X3 Y4\r\nX4 Y4\r\nX6 Y4\r\nM30\r\n' \
    >"$work/$session/PART.ISO"
  printf '%%\r\nG90 G00 X0 Y0\r\nZ-2\r\nZ5F1000\r\nX3Y4\r\nZ-2F100\r\nZ5F1000\r\nX6Y4\r\nZ-2F100\r\nZ5F1000\r\nM30\r\n\003\r\n' \
    >"$work/expected.tlv"
  start_at_first_prompt "$session"
  expect_line "$session" 6 "    |                  веpсия для Bosch CC-300                    |"
  expect_line "$session" 7 "    |  Программа iso2tlv          Ver.0.5 от 12.05.2000 г.        |"

  t send-keys -t "$session" PART.ISO Enter 2 Enter Enter Enter Enter
  wait_for "$session" "the final report" line_is "$session" 12 "$report_line"
  expect_given_back "$session"
  expect_shell_on_row "$session" 13
  cmp "$work/expected.tlv" "$work/$session/PART.tlv" ||
    fail "$session" "the bore program differs from the worked example's"
  echo "ok: worked example converted"
}

missing_then_break() {
  local session=missing
  start_at_first_prompt "$session"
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
  expect_given_back "$session"
  expect_shell_on_row "$session" 16
  expect_line "$session" 15 "                    Файл не найден..."
  echo "ok: missing file reported, Ctrl-C ends the program below the report"
}

# Without a terminal there is no dialogue: one line on standard error, exit 2.
no_terminal() {
  local rc=0
  eval "$run_alone" </dev/null >"$work/no_terminal.out" 2>"$work/no_terminal.err" || rc=$?
  [[ $rc == 2 ]] || { echo "FAIL [no terminal]: exit code $rc, expected 2"; exit 1; }
  [[ ! -s "$work/no_terminal.out" && "$(wc -l <"$work/no_terminal.err")" == 1 ]] ||
    { echo "FAIL [no terminal]: expected one line on standard error only"; exit 1; }
  echo "ok: no terminal, no dialogue"
}

# A head line and 100000 lines that each give a bore block, then 512 MiB
# of NUL bytes (a sparse hole) that read as lines giving none: under Wine
# both passes last seconds. Ctrl-C once the conversion pass has written to
# the bore program: it then holds the head and whole bore blocks, and no
# closing block.
break_during_conversion() {
  local session=long dir="$work/long"
  mkdir -p "$dir"
  printf 'Z-1\r\n' >"$dir/LONG.ISO"
  awk 'BEGIN { for (i = 1; i <= 100000; i++) printf "X%d\r\n", 2 * i }' >>"$dir/LONG.ISO"
  truncate -s 512M "$dir/LONG.ISO"
  {
    printf 'Z-1\r\n'
    awk 'BEGIN { for (i = 1; i <= 100000; i++) printf "Z5F1000\r\nX%dY\r\nZ-1F100\r\n", 2 * i }'
    printf 'Z5F1000\r\nM30\r\n\003\r\n'
  } >"$work/long.tlv"
  start_at_first_prompt "$session"
  t send-keys -t "$session" LONG.ISO Enter 1 Enter Enter Enter Enter
  wait_for "$session" "the conversion pass" file_exists "$dir/LONG.tlv"
  t send-keys -t "$session" C-c
  expect_given_back "$session"
  local size
  size=$(stat -c %s "$dir/LONG.tlv")
  ((size < $(stat -c %s "$work/long.tlv") - 15)) ||
    fail "$session" "the conversion was over before the break"
  cmp -s -n "$size" "$work/long.tlv" "$dir/LONG.tlv" ||
    fail "$session" "the bore program is not the start of the whole one"
  # What follows in the whole one starts a bore block (or the closing one).
  cmp -s -n 9 -i "$size:0" "$work/long.tlv" <(printf 'Z5F1000\r\n') ||
    fail "$session" "the bore program ends inside a bore block"
  echo "ok: Ctrl-C during a conversion leaves whole bore blocks"
}

# The line editor's keys as the console reports them: Backspace, Ctrl-H,
# Left and Esc edit; Tab, Delete, Alt with a letter and Cyrillic letters are
# ignored (с is U+0441, which a byte cut from it would type as A). On Linux console/tty_test.sh types
# them, and resizes the terminal too: Wine's console keeps the size it
# started with.
editing_keys() {
  local session=keys
  start_at_first_prompt "$session"
  t send-keys -t "$session" abc BSpace Left Tab Delete Жс d C-h M-x
  wait_for "$session" "the entry edited" cursor_is "$session" "49,9,1"
  expect_line "$session" 10 "$first_prompt a"
  t send-keys -t "$session" Escape
  wait_for "$session" "the entry erased" cursor_is "$session" "48,9,1"
  expect_line "$session" 10 "$first_prompt"
  t send-keys -t "$session" C-c
  expect_given_back "$session"
  echo "ok: the editing keys edit, the others are ignored"
}

# A window smaller than the screen shows why, broken between words to fit
# it, and the break still ends the run cleanly.
too_small() {
  local session=small
  start "$session" 60 20
  wait_for "$session" "the size message" line_is "$session" 1 \
    "iso2tlv needs a terminal of at least 80x25; this one is"
  expect_line "$session" 2 "60x20. Keys typed meanwhile are dropped."
  t send-keys -t "$session" C-c
  expect_given_back "$session"
  echo "ok: a window too small is told so"
}

convert
missing_then_break
no_terminal
if [[ -n $wine_run ]]; then
  break_during_conversion
  editing_keys
  too_small
  echo "6 passed, 0 failed"
else
  echo "3 passed, 0 failed"
fi
