# Sourced by the real-terminal tests: a tmux server of the test's own, with
# helpers to read its panes and to wait for them. Sets `work`, a temporary
# directory removed at exit together with the server.

if ! command -v tmux >/dev/null; then
  echo "SKIP: tmux is not installed"
  exit 77
fi

# The test's own commands read and count UTF-8 text from the screen.
export LC_ALL=C.UTF-8
work=$(mktemp -d)
socket="$work/tmux.socket"  # inside work, so nothing is left behind

cleanup() {
  tmux -S "$socket" -f /dev/null kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

t() { tmux -S "$socket" -f /dev/null "$@"; }

screen_of() { t capture-pane -p -t "$1"; }
line_of() { screen_of "$1" | sed -n "${2}p"; }
cursor_of() { t display-message -p -t "$1" '#{cursor_x},#{cursor_y},#{cursor_flag}'; }

fail() {
  echo "FAIL [$1]: $2"
  echo "--- screen of $1:"
  screen_of "$1" | cat -A | sed 's/\$$//' || true
  echo "--- cursor (x,y,visible): $(cursor_of "$1" || true)"
  exit 1
}

# Polls instead of sleeping: a program may start slowly under the sanitizers.
wait_for() {
  local session=$1 what=$2
  shift 2
  local tries
  for ((tries = 0; tries < 300; tries++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  fail "$session" "timed out waiting for $what"
}

line_is() { [[ "$(line_of "$1" "$2")" == "$3" ]]; }
cursor_is() { [[ "$(cursor_of "$1")" == "$2" ]]; }
file_exists() { [[ -s "$1" ]]; }

expect_line() {
  local got
  got=$(line_of "$1" "$2")
  [[ "$got" == "$3" ]] || fail "$1" "line $2 is '$got', expected '$3'"
}

expect_cursor() {
  local got
  got=$(cursor_of "$1")
  [[ "$got" == "$2" ]] || fail "$1" "cursor (x,y,visible) is $got, expected $2"
}

# The program started from work/<session>/run.sh, which records its exit code
# in rc and the terminal's modes in stty.before and stty.after, has ended
# with 0 and given the terminal back as it found it.
expect_clean_end() {
  local session=$1 dir="$work/$1"
  wait_for "$session" "the program to exit" file_exists "$dir/rc"
  wait_for "$session" "the shell to record the modes" file_exists "$dir/stty.after"
  [[ "$(cat "$dir/rc")" == 0 ]] || fail "$session" "exit code $(cat "$dir/rc"), expected 0"
  cmp -s "$dir/stty.before" "$dir/stty.after" ||
    fail "$session" "terminal modes not restored: $(cat "$dir/stty.before") became $(cat "$dir/stty.after")"
}
