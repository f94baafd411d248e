#!/usr/bin/env bash
# The Windows packages as a user gets them. The ZIP holds one folder with
# exactly the program, its manual as plain text, the README with its
# picture and the examples; the program unpacked from it runs alone (no
# DLL of the compiler's beside it) and converts a sample as the build
# tree's program does. The installer, run silently under Wine, puts the
# same files into Program Files with a Start menu entry that starts the
# program in the Documents folder, and its uninstaller takes them all away.
#
# Usage: windows_package_test.sh build-dir source-dir path/to/iso2tlv.exe version
#          wine-runner... (the runner's last argument is its Wine prefix)
set -euo pipefail

build=$(realpath "$1")
sources=$(realpath "$2")
program=$(realpath "$3")
version=$4
shift 4
run=("$@")
prefix=${run[-1]}

source "$sources/testing/script_checks.sh"
require_tools "cmake, nsis, binutils-mingw-w64-x86-64" cpack makensis x86_64-w64-mingw32-objdump


# The files a user gets, in the package's folder.
package_files=(
  iso2tlv.exe
  iso2tlv.txt
  README.md
  doc/preview.svg
  doc/screen.png
  examples/plate.iso
  examples/pocket.iso
  examples/worked.iso
)

# Exactly the package's files in the folder, and any named after it.
check_layout() {
  local what=$1 folder=$2
  shift 2
  expect_exactly_files "$what" "$folder" "${package_files[@]}" "$@"
}

# The program's first line of output, run under Wine from the given folder.
version_of() {
  (cd "$(dirname "$1")" && "${run[@]}" "$1" --version | head -n 1 | tr -d '\r')
}

# The bore program of one sample, written by the given program in a
# folder of its own: the summary line and the file must match the build
# tree's.
convert_sample() {
  local into=$1 with=$2
  mkdir -p "$work/$into"
  cp "$sources/examples/plate.iso" "$work/$into/"
  (cd "$work/$into" && "${run[@]}" "$with" -s 5 -z 2.5 -r 2000 plate.iso >summary)
}

packages=$work/package
make_package() {
  if ! cpack -G "$1" -B "$packages" --config "$build/CPackConfig.cmake" >"$work/cpack-$1.log" 2>&1; then
    cat "$work/cpack-$1.log"
    fail "cpack -G $1 failed"
    exit 1
  fi
}

# --- the ZIP ---
make_package ZIP
zip=$packages/iso2tlv-$version-win64.zip
if [[ ! -f $zip ]]; then
  fail "no package named $(basename "$zip"); cpack made: $(cd "$packages" && ls ./*.zip)"
  exit 1
fi
mkdir "$work/unzipped"
(cd "$work/unzipped" && cmake -E tar xf "$zip")
folder=$work/unzipped/iso2tlv-$version-win64
[[ $(ls "$work/unzipped") == "iso2tlv-$version-win64" ]] ||
  fail "the ZIP does not hold one folder iso2tlv-$version-win64: $(ls "$work/unzipped")"
check_layout "the ZIP" "$folder"

# Only the system's own DLLs: the compiler's runtime (libstdc++, libgcc,
# winpthread) is linked in.
imports=$(x86_64-w64-mingw32-objdump -p "$folder/iso2tlv.exe" | sed -n 's/^\tDLL Name: //p')
[[ -n $imports ]] || fail "the program imports no DLL at all: is it a Windows program?"
if grep -qi '^lib' <<<"$imports"; then
  fail "the program needs DLLs that Windows does not have: $(grep -i '^lib' <<<"$imports" | tr '\n' ' ')"
fi
echo "ok: the program imports only $(tr '\n' ' ' <<<"$imports")"

[[ $(version_of "$folder/iso2tlv.exe") == "iso2tlv $version" ]] ||
  fail "the unpacked program's --version says '$(version_of "$folder/iso2tlv.exe")'"

# The manual as text any Windows viewer shows: printable ASCII lines, no
# overstriking or terminal escapes left from the page's bold and italics.
manual=$folder/iso2tlv.txt
if LC_ALL=C grep -q '[^[:print:]]' "$manual"; then
  fail "the manual text holds bytes that are not printable ASCII"
fi
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS"; do
  grep -qx "$heading" "$manual" || fail "the manual text has no $heading section"
done
grep -q "iso2tlv $version" "$manual" || fail "the manual text does not name iso2tlv $version"

convert_sample built "$program"
convert_sample unzipped "$folder/iso2tlv.exe"
cmp "$work/built/plate.tlv" "$work/unzipped/plate.tlv" ||
  fail "the unpacked program's bore program differs from the build tree's"
cmp "$work/built/summary" "$work/unzipped/summary" ||
  fail "the summary lines differ: '$(cat "$work/unzipped/summary")'"
echo "ok: $(basename "$zip"): its program converts examples/plate.iso as the build tree's does"

# --- the installer ---
make_package NSIS
installer=$packages/iso2tlv-$version-win64.exe
if [[ ! -f $installer ]]; then
  fail "no installer named $(basename "$installer"); cpack made: $(cd "$packages" && ls ./*.exe)"
  exit 1
fi
installed=$prefix/drive_c/Program\ Files/iso2tlv
menu=$prefix/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/iso2tlv
rm -rf "$installed" "$menu"  # left by an earlier run that failed

"${run[@]}" "$installer" /S || fail "the silent install exits with $?"
check_layout "the installed folder" "$installed" Uninstall.exe
[[ $(version_of "$installed/iso2tlv.exe") == "iso2tlv $version" ]] ||
  fail "the installed program's --version says '$(version_of "$installed/iso2tlv.exe")'"

# The shortcut names the program and the folder it starts in (a link file
# holds the one in the code page, the other in UTF-16).
link=$menu/iso2tlv.lnk
if [[ -f $link ]]; then
  { strings "$link" && strings -e l "$link"; } >"$work/link"
  grep -qiF 'C:\Program Files\iso2tlv\iso2tlv.exe' "$work/link" ||
    fail "the Start menu entry does not start C:\\Program Files\\iso2tlv\\iso2tlv.exe: $(cat "$work/link")"
  grep -qi 'Documents$' "$work/link" ||
    fail "the Start menu entry does not start in a Documents folder: $(cat "$work/link")"
else
  fail "no Start menu entry iso2tlv.lnk; the menu holds: $(ls "$menu" 2>&1)"
fi
echo "ok: $(basename "$installer") installs into Program Files with a Start menu entry"

# The uninstaller hands over to a copy of itself and returns at once: wait
# for the copy to finish.
"${run[@]}" "$installed/Uninstall.exe" /S || fail "the silent uninstall exits with $?"
for ((tries = 0; tries < 60; ++tries)); do
  [[ -e $installed || -e $menu ]] || break
  sleep 0.5
done
[[ ! -e $installed ]] || fail "the uninstaller leaves $(cd "$installed" && find . -type f)"
[[ ! -e $menu ]] || fail "the uninstaller leaves the Start menu entries $(ls "$menu")"
echo "ok: the uninstaller removes the program and its Start menu entries"

exit "$failed"
