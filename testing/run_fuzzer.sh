#!/bin/sh
# Runs a fuzz target for a bounded time on a copy of its seed corpus, so the
# corpus in the repository is never written. An input that breaks the target
# is kept in the working directory (crash-*, leak-*, timeout-*).
# Usage: run_fuzzer.sh FUZZER CORPUS SECONDS
set -eu
fuzzer=$1
corpus=$2
seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$corpus"/. "$work"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "$work"
