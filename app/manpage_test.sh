#!/usr/bin/env bash
# The manual page as man shows it: rendered by groff without a single
# warning (also none for a character the terminal device cannot show), by
# man itself, and by mandoc's lint where mandoc is installed; and it names
# every option the program's --help lists.
#
# Usage: manpage_test.sh path/to/iso2tlv.1 path/to/iso2tlv
set -euo pipefail

page=$1
program=$2

source "$(dirname "$0")/../testing/script_checks.sh"
require_tools "groff-base, man-db" groff man


# Runs a renderer; any output on standard error is a warning.
renders_quietly() {
  local what=$1
  shift
  if ! "$@" >"$work/out" 2>"$work/err"; then
    fail "$what exits with $?:"
    cat "$work/err"
  elif [[ -s $work/err ]]; then
    fail "$what warns:"
    cat "$work/err"
  else
    echo "ok: $what"
  fi
}

renders_quietly "groff -man -ww -z" groff -man -ww -z "$page"
renders_quietly "groff -man -ww -Tutf8" groff -man -ww -Tutf8 "$page"
renders_quietly "groff -man -ww -Tascii" groff -man -ww -Tascii "$page"

# man as the user runs it, to a file (no pager) in a fixed width.
renders_quietly "man -l" env LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page"
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES; do
  grep -qx "$heading" "$work/out" || fail "man -l shows no $heading section"
done
# No line wider than the width asked for: a long unbreakable word would
# stick out of the page.
if (($(LC_ALL=C.UTF-8 wc -L <"$work/out") > 80)); then
  fail "man -l shows lines wider than 80 columns"
fi

if command -v mandoc >/dev/null; then
  renders_quietly "mandoc -T lint" mandoc -T lint -W style "$page"
else
  echo "note: mandoc is not installed, its lint is left out"
fi

# Every long option of --help is described (as \-\-name in the source).
"$program" --help >"$work/help"
mapfile -t options < <(grep -o -- '--[a-z][a-z-]*' "$work/help" | sort -u)
[[ ${#options[@]} -gt 0 ]] || fail "--help lists no long options"
for option in "${options[@]}"; do
  grep -qF -- "${option//-/\\-}" "$page" || fail "the manual page does not describe $option"
done

exit "$failed"
