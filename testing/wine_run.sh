#!/bin/sh
# Runs a program of the Windows build under Wine; CMake's emulator for every
# test of that build. A Wine process that has to start the Wine server and
# the prefix's services first takes seconds, one that finds them running a
# few hundredths: so the first run starts one server for the build's own
# prefix (made there on the first run ever), and every later run only
# connects to it. The server stays a minute after its last program ends,
# so the gaps of a test run never stop it; the run's last test stops it.
#
# Usage: wine_run.sh prefix program [argument]...
set -eu
export WINEPREFIX="$1"
shift
export WINEDEBUG=-all
# No installer dialogue for the .NET runtime or the HTML engine, and no
# menu entries on the Linux desktop for the Start menu entries of a test.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

mkdir -p "$WINEPREFIX"
# Tests start in parallel: one starts the server and boots the prefix while
# the others wait at the lock. The server gets neither the lock nor the
# caller's standard files, or it would keep the lock held and the test's
# output open.
(
  flock 9 || { echo "wine_run.sh: no lock on $WINEPREFIX/.lock" >&2; exit 1; }
  if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
    wineboot --init </dev/null >/dev/null 2>&1 9>&- ||
      { echo "wine_run.sh: wineboot --init ended with $?" >&2; exit 1; }
  fi
) 9>"$WINEPREFIX/.lock"

# A service the program makes Wine start (the service manager, a device
# driver) inherits its standard error and outlives it: the test's own
# error output would stay open, and ctest wait for it, as long as the
# server runs. So the program's errors go to a file, shown when it ends;
# and so does its output, unless that is a terminal, so that an end with
# nothing written can be told.
#
# Now and then Wine ends a program at once with 1 and nothing said: about
# 2 in 5,000 runs on a loaded machine. Every program run here says
# something when it fails (iso2tlv on standard error, a test program on
# standard output), so such an end is Wine's: it is named, and the program
# run once more.
errors=$(mktemp)
output=$(mktemp)
trap 'rm -f "$errors" "$output"' EXIT
for attempt in 1 2; do
  status=0
  if [ -t 1 ]; then
    wine "$@" 2>"$errors" || status=$?
  else
    wine "$@" >"$output" 2>"$errors" || status=$?
    cat "$output"
  fi
  cat "$errors" >&2
  if [ "$status" -ne 1 ] || [ -s "$errors" ] || [ -s "$output" ] || [ "$attempt" -eq 2 ]; then
    break
  fi
  echo "wine_run.sh: $1 ended with 1 and said nothing; running it once more" >&2
done
exit "$status"
