#!/usr/bin/env bash
# Runs console_demo on a real terminal under tmux and checks what the operator
# sees: glyphs and places, the cursor, the 80x25 region in a larger terminal,
# typed entries, the "too small" message (worded to fit, keys typed meanwhile
# dropped), the redraw after a resize, and a Ctrl-C that ends the program
# with exit code 0, the terminal's modes given back and the shell going on
# below the last screen.
#
# Usage: tty_test.sh path/to/console_demo
set -euo pipefail

demo=$(realpath "$1")
source "$(dirname "$0")/../testing/tmux_harness.sh"

# Starts the demo in a new window of the given size, from a shell that first
# fills the terminal with lines the demo must clear away, and records the
# terminal's modes before and after, the demo's process id and its exit code.
start() {
  local session=$1 width=$2 height=$3 locale=$4
  mkdir -p "$work/$session"
  cat >"$work/$session/run.sh" <<EOF
cd '$work/$session'
for i in \$(seq 1 40); do printf 'shell-junk-%02d %s\n' "\$i" "\$(printf '#%.0s' \$(seq 1 80))"; done
stty -g > stty.before
bash -c 'echo \$\$ > pid; exec "\$0"' '$demo'
echo \$? > rc
stty -g > stty.after
exec sleep 600
EOF
  t new-session -d -s "$session" -x "$width" -y "$height" \
    "env LANG=$locale LC_ALL=$locale bash '$work/$session/run.sh'"
}

expect_screen() {
  local session=$1
  local blanks79 blanks78
  blanks79=$(printf '%79s' '')
  blanks78=$(printf '%78s' '')
  expect_line "$session" 1 "${blanks79}A"
  expect_line "$session" 2 "    Привет, Мир!"
  expect_line "$session" 4 "    ▓▓▓▓▓▓▓▓▓▓░░░░░░░░░░"
  expect_line "$session" 6 "     42"
  expect_line "$session" 25 "${blanks78}Z"
  local screen number=0 line
  screen=$(screen_of "$session")
  [[ "$screen" != *shell-junk* ]] || fail "$session" "the shell's lines are still on the screen"
  while IFS= read -r line; do
    number=$((number + 1))
    ((${#line} <= 80)) || fail "$session" "line $number reaches past column 80"
    if ((number > 25)) && [[ -n "$line" ]]; then
      fail "$session" "line $number below the region is not blank"
    fi
  done <<<"$screen"
  # Light grey on black, set outright.
  [[ "$(t capture-pane -e -p -t "$session" | head -n 1)" == $'\e[37m\e[40m'* ]] ||
    fail "$session" "row 1 is not drawn light grey on black"
}

expect_break_ends_cleanly() {
  t send-keys -t "$1" C-c
  expect_clean_end "$1"
}

# A full run: the screen, an entry with Left and Backspace, Esc, a Cyrillic
# key, then Ctrl-C while the second entry waits.
dialogue() {
  local session=$1 locale=$2
  start "$session" 100 30 "$locale"
  wait_for "$session" "the entry prompt" line_is "$session" 8 "    Entry:"
  expect_screen "$session"
  expect_cursor "$session" "11,7,1"

  # abc, Left erases c, d, Backspace erases d, xy: abxy.
  t send-keys -t "$session" abc Left d BSpace xy Enter
  wait_for "$session" "the entry echoed back" line_is "$session" 10 "    [abxy]"
  expect_line "$session" 8 "    Entry: abxy"
  wait_for "$session" "the second prompt" line_is "$session" 12 "    Ctrl-C:"
  expect_cursor "$session" "12,11,1"

  # A Cyrillic letter is ignored; a lone Esc erases the entry.
  t send-keys -t "$session" 'qя'
  wait_for "$session" "q typed" line_is "$session" 12 "    Ctrl-C: q"
  t send-keys -t "$session" Escape
  wait_for "$session" "Esc to erase the entry" cursor_is "$session" "12,11,1"
  expect_line "$session" 12 "    Ctrl-C:"

  expect_break_ends_cleanly "$session"
  # No alternate screen: the last screen stays, and the shell goes on at the
  # start of the row below its lowest written row, 25, not below the entry.
  expect_line "$session" 2 "    Привет, Мир!"
  expect_line "$session" 10 "    [abxy]"
  expect_line "$session" 25 "$(printf '%78s' '')Z"
  expect_cursor "$session" "0,25,1"
  echo "ok: dialogue in $locale"
}

# Too small a terminal: a message worded to fit the window, the program
# goes on, keys typed meanwhile are dropped, and the whole screen appears
# once the window is big enough.
too_small() {
  local session=$1
  start "$session" 60 20 C.UTF-8
  wait_for "$session" "the size message" line_is "$session" 1 \
    "iso2tlv needs a terminal of at least 80x25; this one is"
  expect_line "$session" 2 "60x20. Keys typed meanwhile are dropped."
  t send-keys -t "$session" ab
  t resize-window -t "$session" -x 30 -y 5
  wait_for "$session" "the message at 30x5" line_is "$session" 2 "least 80x25; this one is 30x5."
  expect_line "$session" 1 "iso2tlv needs a terminal of at"
  expect_line "$session" 3 "Keys typed meanwhile are"
  expect_line "$session" 4 "dropped."
  t send-keys -t "$session" cd
  t resize-window -t "$session" -x 100 -y 30
  wait_for "$session" "the redraw" line_is "$session" 8 "    Entry:"
  expect_screen "$session"
  expect_cursor "$session" "11,7,1"
  t send-keys -t "$session" ef
  wait_for "$session" "keys taken again" line_is "$session" 8 "    Entry: ef"
  expect_break_ends_cleanly "$session"
  echo "ok: too small, keys dropped, then resized"
}

# A break while the terminal is too small: the shell gets the screen as
# plain lines, wrapped by the terminal, instead of the size message, and
# goes on below them.
small_break() {
  local session=$1
  start "$session" 70 20 C.UTF-8
  wait_for "$session" "the size message" line_is "$session" 2 "typed meanwhile are dropped."
  expect_break_ends_cleanly "$session"
  local line expected=("" "         A" "    Привет, Мир!" "    ▓▓▓▓▓▓▓▓▓▓░░░░░░░░░░" "     42"
    "    Entry:" "" "        Z")
  for line in "${!expected[@]}"; do
    expect_line "$session" $((line + 1)) "${expected[line]}"
  done
  expect_cursor "$session" "0,8,1"
  echo "ok: break while too small"
}

# SIGTERM (and SIGHUP, the same path) ends the run as the break does.
terminated() {
  local session=$1
  start "$session" 100 30 C.UTF-8
  wait_for "$session" "the entry prompt" line_is "$session" 8 "    Entry:"
  t send-keys -t "$session" ab
  wait_for "$session" "ab typed" line_is "$session" 8 "    Entry: ab"
  kill -TERM "$(cat "$work/$session/pid")"
  expect_clean_end "$session"
  expect_cursor "$session" "0,25,1"
  echo "ok: SIGTERM"
}

passed=0
for scenario in "dialogue utf8 C.UTF-8" "dialogue clocale C" "too_small small" \
  "small_break smallbreak" "terminated term"; do
  $scenario
  passed=$((passed + 1))
done
echo "$passed passed, 0 failed"
