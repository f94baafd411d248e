#!/usr/bin/env bash
# Signals on a real 80x25 terminal under tmux. SIGINT (the Ctrl-C key),
# SIGTERM and SIGHUP at a prompt, in the line counting pass and in the
# conversion pass end the program with exit code 0, the bore program whole
# blocks only, the terminal's modes as before and the cursor shown. Ctrl-Z
# and kill -TSTP give the terminal back while the program is stopped, and fg
# draws the dialogue again and lets it go on; after kill -STOP, which gives
# nothing back, fg has it take the terminal again all the same. A storm of
# SIGWINCH and resizes during a conversion changes nothing in the bore
# program. A conversion that ends in a window too small for the screen
# leaves its final report for the shell. A stop ends the run while the
# terminal's reader is frozen. Started in the background, or stopped with
# Ctrl-Z, the program ends on the shell's kill without touching the shell's
# terminal.
#
# Each signal is sent at a known moment: the program is found in the pass
# by its open files, frozen with SIGSTOP, checked to be still there, sent
# the signal, and let go once the signal is seen pending. On a loaded
# machine the pass may be over before the program froze: the scenario is
# then run again from the start in a fresh session (see run_scenario).
#
# Usage: signal_test.sh path/to/iso2tlv
set -euo pipefail

program=$(realpath "$1")
source "$(dirname "$0")/../testing/tmux_harness.sh"

# Capture-pane drops the blanks at the end of a line.
first_prompt="          Введи Имя ввод-файла (*.*)          >"
step_prompt="          Введи Шаг обработки в mm            >"
banner_rule="    ==============================================================="
report_line="                      Файл транслирован в -> LONG.tlv !!!"

# A head line, 100000 lines that each give a bore block, then 128 MiB of NUL
# bytes (a sparse hole: nothing written to disk) that read as lines giving
# none. Both passes last long enough to be caught in, and the reference is
# the same conversion done by batch mode.
printf 'Z-1\r\n' >"$work/LONG.ISO"
awk 'BEGIN { for (i = 1; i <= 100000; i++) printf "X%d\r\n", 2 * i }' >>"$work/LONG.ISO"
truncate -s 128M "$work/LONG.ISO"
"$program" -q -s 1 -o "$work/reference.tlv" "$work/LONG.ISO"
closing_block=$'Z5F1000\r\nM30\r\n\x03\r\n'
reference_size=$(stat -c %s "$work/reference.tlv")

# Starts the program in its own 80x25 session in work/<session>, from a
# script that records the terminal's modes before and after, the program's
# process id and its exit code. The script stays out of the way of the
# SIGSTOP that freezes the program: it waits without job control.
start() {
  start_with "$1" "bash -c 'echo \$\$ > pid; exec \"\$0\"' '$program'"
}

# The same with job control (set -m): the program runs in a process group
# of its own, so that a stop really stops it, and the script plays the
# shell for up to three stops: it records the modes the stopped program
# left (stty.stopped.N), prints a line of its own over the screen, and
# continues the program with fg once the test writes to the fifo "go". (No
# loop: bash breaks out of loops when a job stops.)
start_stoppable() {
  start_with "$1" "set -m
bash -c 'echo \$\$ > pid; exec \"\$0\"' '$program'
rc=\$?
stops=0
stopped() {
  stops=\$((stops + 1))
  stty -g > stty.stopped.tmp && mv stty.stopped.tmp stty.stopped.\$stops
  echo 'shell line while stopped'
  read -r < go
  fg > /dev/null
  rc=\$?
}
if ((rc == 148)); then stopped; fi
if ((rc == 148)); then stopped; fi
if ((rc == 148)); then stopped; fi
(exit \$rc)"
}

start_with() {
  local session=$1 run=$2 dir="$work/$1"
  mkdir -p "$dir"
  ln -s ../LONG.ISO "$dir/LONG.ISO"
  mkfifo "$dir/go"
  cat >"$dir/run.sh" <<EOF
cd '$dir'
stty -g > stty.before
$run
echo \$? > rc.tmp && mv rc.tmp rc
stty -g > stty.after.tmp && mv stty.after.tmp stty.after
exec sleep 600
EOF
  t new-session -d -s "$session" -x 80 -y 25 "env LANG=C.UTF-8 bash '$dir/run.sh'"
  t pipe-pane -t "$session" -o "cat >> '$dir/pane.log'"
  wait_for "$session" "the first prompt" line_is "$session" 10 "$first_prompt"
  pid=$(cat "$dir/pid")
}

# Polls until the program is in the pass, and returns 1 if the pass is
# seen over already. wait_for polls every 0.1 s: too slowly for a pass that
# may take no more. This poll starts no process (a read that times out on
# a fifo nobody writes to is the pause): on a loaded machine a child
# process costs more than the pass lasts.
mkfifo "$work/nap"
exec {nap}<>"$work/nap"
wait_closely() {
  local session=$1 pass=$2 tries
  for ((tries = 0; tries < 15000; tries++)); do
    if "in_${pass}_pass_now" "$session"; then return 0; fi
    if "${pass}_over" "$session"; then return 1; fi
    read -r -t 0.002 -u "$nap" || true
  done
  fail "$session" "timed out waiting for the $pass pass"
}

# For each pass: in_<pass>_pass_now, the poll's check, and <pass>_over.
# They use shell builtins only: -ef compares the file each descriptor of
# the program leads to with the source.
source_open() {
  local fd
  for fd in /proc/"$pid"/fd/*; do
    if [[ $fd -ef $work/LONG.ISO ]]; then return 0; fi
  done
  return 1
}
# Source open, bore program not yet created.
in_counting_pass() { [[ ! -e "$work/$1/LONG.tlv" ]] && source_open; }
in_counting_pass_now() { in_counting_pass "$1"; }
counting_over() { [[ -e "$work/$1/LONG.tlv" ]]; }
# Bore program written to, source still open, and the closing block not
# yet written.
in_conversion_pass() {
  in_conversion_pass_now "$1" &&
    (($(stat -c %s "$work/$1/LONG.tlv") + ${#closing_block} <= reference_size))
}
# The same without the closing block, for the polls: stat is a process of
# its own.
in_conversion_pass_now() { [[ -s "$work/$1/LONG.tlv" ]] && source_open; }
# The program ended before the pass was seen: a clean end, or a fault.
conversion_over() {
  [[ -e "$work/$1/rc" ]] || return 1
  expect_clean_end "$1"
}
state_of() { sed -n 's/^State:\t\(.\).*/\1/p' /proc/"$1"/status 2>/dev/null; }
is_stopped() { [[ "$(state_of "$pid")" == T ]]; }
# Stopped, or ended already (a zombie, or gone): a signal meant for a pass
# may come after the program's end.
halted() {
  local state
  state=$(state_of "$pid") || true
  [[ -z $state || $state == [TZ] ]]
}
# Waits for the program to stop, or to end as it does when the pass was
# over before the signal came: cleanly.
wait_halted() {
  wait_for "$1" "the program to stop" halted
  is_stopped || expect_clean_end "$1"
}
is_pending() {
  local mask
  mask=$(sed -n 's/^ShdPnd:\t//p' /proc/"$pid"/status)
  (((16#$mask >> ($(kill -l "$1") - 1)) & 1))
}

type_entries() { t send-keys -t "$1" LONG.ISO Enter 1 Enter Enter Enter Enter; }

# Freezes the program once the poll finds it in the pass, and insists that
# it is still there.
freeze_in() {
  local session=$1 pass=$2
  wait_closely "$session" "$pass" || missed "$session" "the $pass pass was over before it was seen"
  kill -STOP "$pid" 2>/dev/null || true  # gone already: the check says so
  wait_halted "$session"
  "in_${pass}_pass" "$session" || missed "$session" "the program left the pass before it froze"
}

# The signal, while the program is frozen; it is let go once the signal is
# pending. SIGINT comes from the Ctrl-C key, as the operator sends it.
send_frozen() {
  local session=$1 signal=$2
  if [[ $signal == INT ]]; then t send-keys -t "$session" C-c; else kill -"$signal" "$pid"; fi
  wait_for "$session" "SIG$signal to be pending" is_pending "$signal"
  kill -CONT "$pid"
}

expect_ended_cleanly() {
  expect_clean_end "$1"
  expect_cursor_shown "$1"
}

expect_cursor_shown() {
  [[ "$(cursor_of "$1")" == *,1 ]] || fail "$1" "the cursor is hidden"
}

# The bore program a stop left: a part of the reference, whole blocks only
# (the copied head line, then three lines a block), no closing block.
expect_whole_blocks() {
  local session=$1 bore="$work/$1/LONG.tlv" size lines
  size=$(stat -c %s "$bore")
  ((size > 0)) || fail "$session" "the bore program is empty"
  cmp -s -n "$size" "$bore" "$work/reference.tlv" ||
    fail "$session" "the bore program differs from the reference"
  ((size <= $(stat -c %s "$work/reference.tlv") - ${#closing_block})) ||
    fail "$session" "the bore program holds the closing block"
  lines=$(wc -l <"$bore")
  (((lines - 1) % 3 == 0)) || fail "$session" "the bore program holds $lines lines: a block cut short"
  [[ "$(tail -c 2 "$bore" | od -An -tx1 | tr -d ' ')" == 0d0a ]] ||
    fail "$session" "the bore program does not end with a whole line"
}

at_prompt() {
  local signal=$1 session=prompt$1
  start "$session"
  t send-keys -t "$session" LONG.ISO Enter 1 Enter
  wait_for "$session" "the safety height prompt" cursor_is "$session" "48,11,1"
  if [[ $signal == INT ]]; then t send-keys -t "$session" C-c; else kill -"$signal" "$pid"; fi
  expect_ended_cleanly "$session"
  [[ ! -e "$work/$session/LONG.tlv" ]] || fail "$session" "a bore program was created"
  echo "ok: SIG$signal at a prompt"
}

# Acted on at the first drawing of the conversion pass: the bore program
# exists and is empty.
in_counting() {
  local signal=$1 session=count$1$again
  start "$session"
  type_entries "$session"
  freeze_in "$session" counting
  send_frozen "$session" "$signal"
  expect_ended_cleanly "$session"
  [[ -e "$work/$session/LONG.tlv" && ! -s "$work/$session/LONG.tlv" ]] ||
    fail "$session" "the bore program is missing or not empty"
  echo "ok: SIG$signal in the counting pass"
}

in_conversion() {
  local signal=$1 session=convert$1$again
  start "$session"
  type_entries "$session"
  freeze_in "$session" conversion
  send_frozen "$session" "$signal"
  expect_ended_cleanly "$session"
  expect_whole_blocks "$session"
  echo "ok: SIG$signal in the conversion pass, $(stat -c %s "$work/$session/LONG.tlv") bytes kept"
}

# The program stopped: the terminal's modes as found, the cursor shown, the
# script's own line on the screen. Then fg.
expect_stopped_then_continue() {
  local session=$1 stop=$2 dir="$work/$1"
  wait_for "$session" "the modes recorded at stop $stop" file_exists "$dir/stty.stopped.$stop"
  cmp -s "$dir/stty.before" "$dir/stty.stopped.$stop" ||
    fail "$session" "stopped with the modes $(cat "$dir/stty.stopped.$stop"), not as found"
  wait_for "$session" "the shell's line" eval 'screen_of "$session" | grep -q "shell line while stopped"'
  expect_cursor_shown "$session"
  echo >"$dir/go"
}

# After each stop the whole screen was drawn again: the banner's rule, which
# only a full drawing sends, follows each of the script's lines in what the
# terminal was sent, and so does hiding the cursor again, which the stop
# showed and a pass keeps hidden. (The screen itself may show the final
# report by then.)
expect_drawn_again_after_stops() {
  local session=$1 stops=$2 sent rest segment stop
  wait_for "$session" "the terminal's log" eval 'grep -q "!!!" "$work/$session/pane.log"'
  sent=$(cat "$work/$session/pane.log")
  rest=$sent
  for ((stop = 1; stop <= stops; stop++)); do
    [[ $rest == *"shell line while stopped"* ]] || fail "$session" "stop $stop never reached the screen"
    rest=${rest#*shell line while stopped}
    segment=${rest%%shell line while stopped*}
    [[ $segment == *"${banner_rule# }"* ]] || fail "$session" "the screen was not drawn again after stop $stop"
    [[ $segment == *$'\e[?25l'* ]] || fail "$session" "the cursor stayed shown after stop $stop"
  done
}

# kill -TSTP in the counting pass and the Ctrl-Z key in the conversion
# pass, each continued with fg: the conversion ends as an undisturbed one.
# The program stops in the handler, so where it stopped is where the
# signal came.
stopped_and_continued() {
  local session=stop$again
  start_stoppable "$session"
  type_entries "$session"
  wait_closely "$session" counting || missed "$session" "the counting pass was over before it was seen"
  kill -TSTP "$pid" 2>/dev/null || true
  wait_halted "$session"
  in_counting_pass "$session" || missed "$session" "the program left the counting pass before it stopped"
  expect_stopped_then_continue "$session" 1
  wait_closely "$session" conversion || missed "$session" "the conversion pass was over before it was seen"
  t send-keys -t "$session" C-z
  wait_halted "$session"
  in_conversion_pass "$session" || missed "$session" "the program left the conversion pass before it stopped"
  expect_stopped_then_continue "$session" 2
  wait_for "$session" "the final report" line_is "$session" 12 "$report_line"
  expect_ended_cleanly "$session"
  expect_drawn_again_after_stops "$session" 2
  cmp -s "$work/$session/LONG.tlv" "$work/reference.tlv" ||
    fail "$session" "the bore program differs from batch mode's"
  echo "ok: stopped twice and continued, the bore program as batch mode writes it"
}

# The program at its first prompt in an interactive shell of a session of
# its own, in work/<session>, with PART.ISO and the bore program expected
# from it; the shell's modes recorded in stty.before.
start_in_shell() {
  local session=$1 dir="$work/$1"
  mkdir -p "$dir"
  printf '%%\r\nG90 G00 X0 Y0\r\nZ-2\r\nG01 X3 Y4\r\nX4 Y4\r\nX6 Y4\r\nM30\r\n' >"$dir/PART.ISO"
  printf '%%\r\nG90 G00 X0 Y0\r\nZ-2\r\nZ5F1000\r\nX3Y4\r\nZ-2F100\r\nZ5F1000\r\nX6Y4\r\nZ-2F100\r\nZ5F1000\r\nM30\r\n\003\r\n' \
    >"$dir/expected.tlv"
  t new-session -d -s "$session" -x 80 -y 25 -c "$dir" \
    "env LANG=C.UTF-8 PS1='shell\$ ' bash --norc --noprofile -i"
  wait_for "$session" "the shell" eval 'screen_of "$session" | grep -q "^shell\\$"'
  t send-keys -t "$session" "stty -g > stty.before; clear" Enter
  t send-keys -t "$session" "'$program'" Enter
  wait_for "$session" "the first prompt" line_is "$session" 10 "$first_prompt"
}

# Stopped, with the shell's prompt below the screen.
wait_for_shell_prompt() {
  local session=$1
  wait_for "$session" "the shell's prompt" eval \
    'screen_of "$session" | grep -q Stopped && screen_of "$session" | grep -q "^shell\\$\$"'
}

# The rest of the entries from the step on, the final report, and the end
# as start_in_shell's session expects it.
finish_in_shell() {
  local session=$1
  t send-keys -t "$session" 2 Enter Enter Enter Enter
  wait_for "$session" "the final report" line_is "$session" 12 \
    "                      Файл транслирован в -> PART.tlv !!!"
  t send-keys -t "$session" "echo \$? > rc; stty -g > stty.after" Enter
  expect_ended_cleanly "$session"
  cmp -s "$work/$session/expected.tlv" "$work/$session/PART.tlv" ||
    fail "$session" "the bore program differs"
}

# An interactive shell: Ctrl-Z at a prompt gives the shell's prompt, fg
# draws the dialogue again, and the typing goes on.
ctrl_z_in_shell() {
  local session=shell
  start_in_shell "$session"
  t send-keys -t "$session" PART.ISO Enter
  wait_for "$session" "the step prompt" cursor_is "$session" "48,10,1"
  t send-keys -t "$session" C-z
  wait_for_shell_prompt "$session"
  expect_cursor_shown "$session"
  t send-keys -t "$session" "fg" Enter
  wait_for "$session" "the dialogue drawn again" eval \
    '! screen_of "$session" | grep -q "Stopped" && line_is "$session" 10 "$first_prompt PART.ISO"'
  expect_line "$session" 11 "$step_prompt"
  finish_in_shell "$session"
  echo "ok: Ctrl-Z at a prompt in a shell, fg, and the dialogue goes on"
}

# A stop the program does not see coming (kill -STOP) in an interactive
# shell: the shell prints over the screen and sets its own modes; fg has
# the dialogue take the terminal again and draw the whole screen anew, and
# the typing goes on.
stopped_from_outside() {
  local session=sigstop program_pid running_modes
  start_in_shell "$session"
  program_pid=$(pgrep -P "$(t display-message -p -t "$session" '#{pane_pid}')")
  running_modes=$(shell_modes "$session")
  kill -STOP "$program_pid"
  wait_for_shell_prompt "$session"
  [[ "$(shell_modes "$session")" != "$running_modes" ]] ||
    fail "$session" "the shell kept the program's modes: the scenario shows nothing"
  t send-keys -t "$session" "fg" Enter
  wait_for "$session" "the dialogue drawn again" eval \
    '! screen_of "$session" | grep -q "Stopped" && line_is "$session" 10 "$first_prompt"'
  wait_for "$session" "the program's modes again" eval \
    '[[ "$(shell_modes "$session")" == "$running_modes" ]]'
  t send-keys -t "$session" PART.ISO Enter
  wait_for "$session" "the step prompt" line_is "$session" 11 "$step_prompt"
  expect_line "$session" 10 "$first_prompt PART.ISO"
  finish_in_shell "$session"
  echo "ok: kill -STOP at a prompt in a shell, fg, and the dialogue goes on in its own modes"
}

# SIGWINCH sent again and again, and the window resized between 80x25 and
# 100x30, while the source is converted.
resize_storm() {
  local session=winch$again signals=0
  start "$session"
  type_entries "$session"
  wait_closely "$session" conversion || missed "$session" "the conversion pass was over before it was seen"
  while kill -WINCH "$pid" 2>/dev/null && [[ ! -e "$work/$session/rc" ]]; do
    signals=$((signals + 1))
    if ((signals % 10 == 0)); then
      if ((signals % 20 == 0)); then t resize-window -t "$session" -x 80 -y 25; else
        t resize-window -t "$session" -x 100 -y 30; fi
    fi
  done
  t resize-window -t "$session" -x 80 -y 25
  wait_for "$session" "the final report" line_is "$session" 12 "$report_line"
  expect_ended_cleanly "$session"
  cmp -s "$work/$session/LONG.tlv" "$work/reference.tlv" ||
    fail "$session" "the bore program differs from batch mode's"
  ((signals > 10)) || missed "$session" "only $signals signals reached the conversion"
  echo "ok: $signals times SIGWINCH during the conversion, the bore program as batch mode writes it"
}

# The window made too small while the source is converted: the final
# report is not lost behind the "too small" message, but left for the shell
# as a plain line, with the shell going on below it.
report_in_small_window() {
  local session=small$again
  start "$session"
  type_entries "$session"
  freeze_in "$session" conversion
  t resize-window -t "$session" -x 60 -y 20
  wait_for "$session" "the resize to reach the program" is_pending WINCH
  kill -CONT "$pid"
  expect_ended_cleanly "$session"
  expect_line "$session" 1 "$report_line"
  expect_cursor "$session" "0,1,1"
  cmp -s "$work/$session/LONG.tlv" "$work/reference.tlv" ||
    fail "$session" "the bore program differs from batch mode's"
  echo "ok: the final report kept in a window too small for the screen"
}

# The terminal's reader frozen, as in a hung ssh session: the tmux server
# is stopped, so nobody reads what the program sends. Each SIGWINCH has the
# next progress drawing draw the whole screen, until the terminal takes no
# more and the program waits for it. SIGTERM then ends the run all the
# same, the bore program whole blocks only, and the terminal is given back
# once its reader goes on.
stalled_terminal() {
  local session=stall$again dir="$work/stall$again" server tries
  start "$session"
  server=$(t display-message -p '#{pid}')
  type_entries "$session"
  freeze_in "$session" conversion
  kill -STOP "$server"
  # No tmux command from here until the server goes on: it would wait for it.
  trap "kill -CONT $server" EXIT
  kill -CONT "$pid"
  until waits_for_terminal; do
    if [[ -e "$dir/rc" ]] || ! kill -WINCH "$pid" 2>/dev/null; then
      kill -CONT "$server"
      missed "$session" "the conversion ended before the terminal was full"
    fi
    read -r -t 0.002 -u "$nap" || true
  done
  if ! in_conversion_pass "$session"; then
    kill -CONT "$server"
    missed "$session" "the terminal was full only after the conversion pass"
  fi
  kill -TERM "$pid"
  for ((tries = 0; tries < 300; tries++)); do
    [[ ! -e "$dir/rc" ]] || break
    read -r -t 0.1 -u "$nap" || true
  done
  kill -CONT "$server"
  [[ -e "$dir/rc" ]] || fail "$session" "SIGTERM did not end the run while the terminal's reader was frozen"
  expect_ended_cleanly "$session"
  expect_whole_blocks "$session"
  echo "ok: SIGTERM while the terminal's reader is frozen, $(stat -c %s "$dir/LONG.tlv") bytes kept"
}
# Asleep in the conversion pass, in twenty looks in a row: a pass never
# sleeps but to wait for the terminal.
waits_for_terminal() {
  local looks
  for ((looks = 0; looks < 20; looks++)); do
    [[ "$(state_of "$pid")" == S ]] || return 1
    read -r -t 0.005 -u "$nap" || true
  done
}

# An interactive shell in its own session and directory, with its own
# prompt, and what the terminal was sent logged in pane.log.
start_shell() {
  local session=$1 dir="$work/$1"
  mkdir -p "$dir"
  t new-session -d -s "$session" -x 80 -y 25 -c "$dir" \
    "env LANG=C.UTF-8 PS1='shell\$ ' bash --norc --noprofile -i"
  t pipe-pane -t "$session" -o "cat >> '$dir/pane.log'"
  wait_for "$session" "the shell" eval 'screen_of "$session" | grep -q "^shell\\$"'
}
shows() { screen_of "$1" | grep -q -- "$2"; }
# Ended: a zombie, or reaped already. The shell's reaping is not waited
# for: bash (5.2) only counts a SIGCHLD that comes while it prints its jobs'
# news before a prompt, and reaps the child when it next waits for one. After
# kill %1 it prints the job as stopped again, just as the signals arrive, and
# the program may stay a zombie until the shell runs another command.
ended() {
  local state
  state=$(state_of "$pid") || true
  [[ -z $state || $state == Z ]]
}
# The modes the shell has set while it reads its own line.
shell_modes() { stty -g <"$(t display-message -p -t "$1" '#{pane_tty}')"; }

# iso2tlv &: stopped as it takes the terminal, and ended by kill %1 at
# once, with the terminal left as the shell has it: not drawn on, its modes
# not set.
started_in_background() {
  local session=background dir="$work/background" modes
  start_shell "$session"
  t send-keys -t "$session" "stty -g > stty.before; '$program' & echo \$! > pid" Enter
  wait_for "$session" "the program's process id" file_exists "$dir/pid"
  pid=$(cat "$dir/pid")
  wait_for "$session" "the program to be stopped by the terminal" is_stopped
  # Only a job the shell knows to be stopped gets SIGCONT with the kill.
  t send-keys -t "$session" "jobs" Enter
  wait_for "$session" "the shell to know the job stopped" shows "$session" "Stopped"
  modes=$(shell_modes "$session")
  t send-keys -t "$session" "kill %1" Enter
  wait_for "$session" "the program to end" ended
  # The shell reaps the program, if it has not yet, as it waits for stty.
  t send-keys -t "$session" "stty -g > stty.after" Enter
  wait_for "$session" "the shell's report of the end" shows "$session" "Terminated"
  cmp -s "$dir/stty.before" "$dir/stty.after" || fail "$session" "the terminal's modes changed"
  [[ "$(shell_modes "$session")" == "$modes" ]] || fail "$session" "the shell's own modes changed"
  shows "$session" "^shell\\$ stty -g > stty.before" || fail "$session" "the shell's lines are gone"
  ! grep -q $'\e\\[2J' "$dir/pane.log" || fail "$session" "the program drew on the terminal"
  echo "ok: started in the background, ended by kill %1"
}

# Ctrl-Z, then kill %1: the dying program sends nothing to the terminal,
# sets no modes and throws away none of the keys typed ahead for the shell
# (here while the shell sleeps before the kill).
stopped_then_killed() {
  local session=stopkill dir="$work/stopkill" modes sent
  start_shell "$session"
  # Started in the foreground: started in the background and brought to the
  # foreground by fg, it may stop on its first terminal call before fg, and
  # fg, not yet told of the stop, then continues nothing.
  t send-keys -t "$session" "clear; bash -c 'echo \$\$ > pid; exec \"\$0\"' '$program'" Enter
  wait_for "$session" "the program's process id" file_exists "$dir/pid"
  pid=$(cat "$dir/pid")
  wait_for "$session" "the first prompt" line_is "$session" 10 "$first_prompt"
  t send-keys -t "$session" C-z
  wait_for "$session" "the shell's prompt" eval \
    'shows "$session" Stopped && screen_of "$session" | grep -q "^shell\\$\$"'
  modes=$(shell_modes "$session")
  sent=$(stat -c %s "$dir/pane.log")
  t send-keys -t "$session" "sleep 1; kill %1" Enter
  t send-keys -t "$session" 'echo typed-$((6 * 7))' Enter
  wait_for "$session" "the program to end" ended
  wait_for "$session" "the keys typed ahead to run" shows "$session" "^typed-42"
  [[ "$(shell_modes "$session")" == "$modes" ]] || fail "$session" "the shell's modes changed"
  ! tail -c +$((sent + 1)) "$dir/pane.log" | grep -q $'\e\\[?25h\|\e\\[0m' ||
    fail "$session" "the dying program wrote to the terminal"
  echo "ok: Ctrl-Z, then kill %1, the shell's terminal untouched"
}

# A scenario that finds the pass it meant to catch over already ends with
# this status, after ending its program and its session.
missed_status=75
missed() {
  echo "missed: [$1] $2"
  kill -KILL "$pid" 2>/dev/null || true
  t kill-session -t "$1"
  exit "$missed_status"
}

# Runs a scenario in a subshell of its own, again from the start (its
# session named with the attempt, e.g. countINT-2) each time it missed its
# pass, up to five attempts; every run again is named, here and in the
# summary. Any other failure ends the test at once.
attempts=5
retries=()
run_scenario() {
  local status
  for ((attempt = 1; attempt <= attempts; attempt++)); do
    again=""
    if ((attempt > 1)); then
      again="-$attempt"
      retries+=("$* ($attempt)")
      echo "again: [$*] attempt $attempt of $attempts"
    fi
    set +e
    (
      set -e
      "$@"
    )
    status=$?
    set -e
    if ((status == 0)); then return 0; fi
    if ((status != missed_status)); then exit "$status"; fi
  done
  echo "FAIL [$*]: each of $attempts attempts missed the pass it was to catch"
  exit 1
}

passed=0
for signal in INT TERM HUP; do
  for scenario in at_prompt in_counting in_conversion; do
    run_scenario "$scenario" "$signal"
    passed=$((passed + 1))
  done
done
for scenario in stopped_and_continued ctrl_z_in_shell stopped_from_outside resize_storm \
  report_in_small_window stalled_terminal started_in_background stopped_then_killed; do
  run_scenario "$scenario"
  passed=$((passed + 1))
done
if ((${#retries[@]} == 0)); then
  echo "$passed passed, 0 failed, none run again"
else
  echo "$passed passed, 0 failed; run again after a missed pass: $(printf '%s, ' "${retries[@]}" | sed 's/, $//')"
fi
