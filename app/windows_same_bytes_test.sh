#!/usr/bin/env bash
# The bore program the Windows build writes is byte for byte the one the
# Linux build writes for the same source and entries: over the examples and
# generated sources, with a few sets of entries, written to a file and to
# standard output. The Linux side is the native build beside this one
# (build/, which the default workflow makes); without it the test is skipped.
#
# Usage: windows_same_bytes_test.sh NATIVE_BUILD WINDOWS_PROGRAM EXAMPLES RUNNER...
set -euo pipefail
native_build=$1 windows_program=$2 examples=$3
shift 3
run=("$@")

linux_program=$native_build/app/iso2tlv
generator=$native_build/bench/generator/generate_source
if [[ ! -x $linux_program || ! -x $generator ]]; then
  echo "skipped: no native build in $native_build (cmake --workflow --preset default makes one)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$examples"/*.iso "$work/"
for kind in contour dense sparse; do
  "$generator" "$kind" 5000 17 "$work/generated-$kind.iso"
done

# One run of the Windows program, its standard output into the file named
# first. A failure names the run and its status, and the other runs go on.
run_windows() {
  local output=$1 status=0
  shift
  "${run[@]}" "$windows_program" "$@" >"$output" || status=$?
  ((status == 0)) || echo "FAIL: the Windows program $* ended with $status" >&2
  return "$status"
}

failed=0
cd "$work"
for source in *.iso; do
  base=${source%.iso}
  for entries in "-s 2" "-s 0.5 -z 10 -f 80 -r 2000" "-s 0" "-s 1E1 -z +2.50"; do
    read -ra options <<<"$entries"
    "$linux_program" -q "${options[@]}" -o "linux-$base.tlv" "$source"
    run_windows /dev/null -q "${options[@]}" -o "windows-$base.tlv" "$source" || failed=1
    run_windows "windows-$base.out" -q "${options[@]}" -o - "$source" || failed=1
    if ! cmp -s "linux-$base.tlv" "windows-$base.tlv"; then
      echo "FAIL: $source, $entries: the Windows program's file differs" >&2
      failed=1
    fi
    if ! cmp -s "linux-$base.tlv" "windows-$base.out"; then
      echo "FAIL: $source, $entries: the Windows program's standard output differs" >&2
      failed=1
    fi
  done
  echo "ok: $source"
done
exit "$failed"
