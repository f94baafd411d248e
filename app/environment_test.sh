#!/usr/bin/env bash
# The dialogue on a real 80x25 terminal under tmux where its files meet
# the environment's faults: a file-size limit below the bore program's size
# (reported, and the dialogue starts again), standard error closed at the
# start (opened on /dev/null), and a file system that stops
# answering while the source is read or the bore program written (Ctrl-C
# ends the run at once). Each run ends with exit code 0 and the terminal's
# modes as before; the bore program holds what the fault left: every byte
# up to the limit, the complete output of every line read before the stall,
# or what the file system took before it.
#
# Usage: environment_test.sh path/to/iso2tlv [path/to/stalling_file_system]
# Without the second (built only with libfuse3), or where no file system
# can be mounted, the stalls are left out.
set -euo pipefail

program=$(realpath "$1")
stalling_file_system=${2:-}
source "$(dirname "$0")/../testing/tmux_harness.sh"

# Capture-pane drops the blanks at the end of a line.
first_prompt="          Введи Имя ввод-файла (*.*)          >"
unknown_error="                    Unknown error..."

# A head line and 100000 lines that each give a bore block, and the bore
# program batch mode writes from it with the dialogue's entries.
printf 'Z-1\r\n' >"$work/LONG.ISO"
awk 'BEGIN { for (i = 1; i <= 100000; i++) printf "X%d\r\n", 2 * i }' >>"$work/LONG.ISO"
"$program" -q -s 1 -o "$work/reference.tlv" "$work/LONG.ISO"
closing_block_size=17

# Starts the program in its own 80x25 session from a script that runs
# `before` first, records the terminal's modes before and after and the exit
# code, in work/<session>, or in the directory given.
start() {
  local session=$1 before=$2 directory=${3:-$work/$1}
  mkdir -p "$work/$session"
  cat >"$work/$session/run.sh" <<EOF
cd '$directory'
stty -g > '$work/$session/stty.before'
$before
'$program'
echo \$? > '$work/$session/rc.tmp' && mv '$work/$session/rc.tmp' '$work/$session/rc'
stty -g > '$work/$session/stty.after.tmp' && mv '$work/$session/stty.after.tmp' '$work/$session/stty.after'
exec sleep 600
EOF
  t new-session -d -s "$session" -x 80 -y 25 "env LANG=C.UTF-8 bash '$work/$session/run.sh'"
  wait_for "$session" "the first prompt" line_is "$session" 10 "$first_prompt"
}

type_entries() { t send-keys -t "$1" LONG.ISO Enter 1 Enter Enter Enter Enter; }

# The bore program's first bytes must be the reference's.
expect_prefix() {
  local session=$1 file=$2 size=$3 reference=${4:-$work/reference.tlv}
  [[ "$(stat -c %s "$file")" == "$size" ]] ||
    fail "$session" "the bore program holds $(stat -c %s "$file") bytes, expected $size"
  cmp -s -n "$size" "$file" "$reference" ||
    fail "$session" "the bore program is not the reference's beginning"
}

# ulimit -f counts KiB in bash.
file_size_limit() {
  local session=limit
  mkdir -p "$work/$session"
  cp "$work/LONG.ISO" "$work/$session/"
  start "$session" "ulimit -f 64"
  type_entries "$session"
  wait_for "$session" "the general report" line_is "$session" 15 "$unknown_error"
  wait_for "$session" "the cursor back at the first entry" cursor_is "$session" "48,9,1"
  t send-keys -t "$session" C-c
  expect_clean_end "$session"
  expect_prefix "$session" "$work/$session/LONG.tlv" 65536
  echo "ok: a file-size limit is reported as a full disk"
}

# A limit that the bore program of a source of 1000 lines meets in the
# block of line 400, while most of it is still gathered in memory: the
# report comes with the bar where the pass stood, at 40 %, and the file
# holds every byte up to the limit.
file_size_limit_mid_pass() {
  local session=limit40
  mkdir -p "$work/$session"
  {
    printf '%%\r\nG00 Z5\r\n'
    awk 'BEGIN { for (i = 1; i <= 998; i++) printf "X%d Y0 Z-1\r\n", i }'
  } >"$work/$session/SHORT.ISO"
  "$program" -q -s 0 -o "$work/short.tlv" "$work/$session/SHORT.ISO"
  start "$session" "ulimit -f 10"
  t send-keys -t "$session" SHORT.ISO Enter 0 Enter Enter Enter Enter
  wait_for "$session" "the general report" line_is "$session" 15 "$unknown_error"
  expect_line "$session" 21 "                        ▓▓▓▓▓▓▓▓░░░░░░░░░░░░ 40 %"
  t send-keys -t "$session" C-c
  expect_clean_end "$session"
  expect_prefix "$session" "$work/$session/SHORT.tlv" 10240 "$work/short.tlv"
  echo "ok: a file-size limit met mid-pass leaves the bar where the pass stood"
}

# Started with standard error closed, the dialogue has it on /dev/null, so
# that no file it opens takes its number.
closed_error_output() {
  local session=closed pane program_pid
  mkdir -p "$work/$session"
  cp "$work/LONG.ISO" "$work/$session/"
  start "$session" "exec 2>&-"
  pane=$(t display-message -p -t "$session" '#{pane_pid}')
  program_pid=$(pgrep -P "$pane")
  [[ "$(readlink "/proc/$program_pid/fd/2")" == /dev/null ]] ||
    fail "$session" "standard error leads to $(readlink "/proc/$program_pid/fd/2"), not /dev/null"
  type_entries "$session"
  wait_for "$session" "the final report" line_is "$session" 12 \
    "                      Файл транслирован в -> LONG.tlv !!!"
  expect_clean_end "$session"
  cmp -s "$work/$session/LONG.tlv" "$work/reference.tlv" ||
    fail "$session" "the bore program differs from batch mode's"
  echo "ok: a closed standard error is opened on /dev/null"
}

server=
stop_server() {
  if [[ -n $server ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=
  fi
}
trap 'stop_server; cleanup' EXIT

# Mounts work/<session>/files, which holds the source, on work/<session>/mnt
# with the calls given stalled; returns 1 where nothing can be mounted.
mount_stalling() {
  local session=$1 calls=$2 nth=$3 dir="$work/$1" tries
  mkdir -p "$dir/files" "$dir/mnt"
  cp "$work/LONG.ISO" "$dir/files/"
  "$stalling_file_system" "$dir/files" "$dir/mnt" "$calls" "$nth" 65536 >"$dir/report" &
  server=$!
  for ((tries = 0; tries < 300; tries++)); do
    if grep -q '^mounted$' "$dir/report"; then return 0; fi
    if ! kill -0 "$server" 2>/dev/null; then
      server=
      return 1
    fi
    sleep 0.1
  done
  fail "$session" "the file system never got mounted"
}

stalled() { grep -q '^stalled at' "$work/$1/report"; }

# Converts the source on the mount with the calls given stalled, and types
# Ctrl-C once one waits: the program must end as at any stop.
stop_while_waiting() {
  local session=$1 calls=$2 nth=$3
  mount_stalling "$session" "$calls" "$nth" || return 1
  start "$session" "" "$work/$session/mnt"
  type_entries "$session"
  wait_for "$session" "the $calls to wait" stalled "$session"
  t send-keys -t "$session" C-c
  expect_clean_end "$session"
  stop_server
}

# Stalled in the conversion pass, the second read of the source's second
# block (the first is the line counting pass's): the bore program holds the
# output of every line that lies whole in the first block, its line end
# included, and not the one behind it.
stalled_read() {
  local session=read lines
  stop_while_waiting "$session" read 2 || return 1
  lines=$(head -c 65535 "$work/LONG.ISO" | tr -cd '\n' | wc -c)
  head -n "$lines" "$work/LONG.ISO" >"$work/$session/FIRST.ISO"
  "$program" -q -s 1 -o "$work/$session/first.tlv" "$work/$session/FIRST.ISO"
  expect_prefix "$session" "$work/$session/files/LONG.tlv" \
    $(($(stat -c %s "$work/$session/first.tlv") - closing_block_size))
  echo "ok: Ctrl-C ends a read that waits"
}

# The bore program keeps what the file system took before the write that
# waits.
stalled_write() {
  local session=write taken
  stop_while_waiting "$session" write 1
  taken=$(sed -n 's/^stalled at //p' "$work/$session/report")
  expect_prefix "$session" "$work/$session/files/LONG.tlv" "$taken"
  echo "ok: Ctrl-C ends a write that waits"
}

file_size_limit
file_size_limit_mid_pass
closed_error_output
if [[ -z $stalling_file_system ]]; then
  echo "3 passed, 0 failed (the stalls need libfuse3)"
elif ! stalled_read; then
  echo "3 passed, 0 failed (no file system can be mounted here)"
else
  stalled_write
  echo "5 passed, 0 failed"
fi
