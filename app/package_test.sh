#!/usr/bin/env bash
# The program as it is shipped. The Debian package is built into a temporary
# directory, its control fields are checked, it is unpacked into a temporary
# root (nothing is installed on the system) and the program in it converts a
# sample exactly as the build tree's program does; lintian, where installed,
# finds no error and no warning in it. cmake --install into a temporary
# prefix lays out the same files.
#
# Usage: package_test.sh build-dir source-dir path/to/iso2tlv version
set -euo pipefail

build=$(realpath "$1")
sources=$(realpath "$2")
program=$(realpath "$3")
version=$4

source "$sources/testing/script_checks.sh"
require_tools "cmake, dpkg, dpkg-dev" cpack dpkg-deb dpkg-shlibdeps


# The files a user gets, wherever the prefix is.
installed_files=(
  bin/iso2tlv
  share/man/man1/iso2tlv.1.gz
  share/doc/iso2tlv/README.md
  share/doc/iso2tlv/copyright
  share/doc/iso2tlv/changelog.gz
  share/doc/iso2tlv/doc/preview.svg
  share/doc/iso2tlv/doc/screen.png
  share/doc/iso2tlv/examples/plate.iso
  share/doc/iso2tlv/examples/pocket.iso
  share/doc/iso2tlv/examples/worked.iso
)

# Exactly the installed files under the prefix: the program alone among
# them executable, no test or benchmark tool beside it.
check_layout() {
  local what=$1 prefix=$2
  expect_exactly_files "$what" "$prefix" "${installed_files[@]}"
  [[ -x $prefix/bin/iso2tlv ]] || fail "$what's program is not executable"
  gzip -dc "$prefix/share/man/man1/iso2tlv.1.gz" | cmp -s "$build/app/iso2tlv.1" - ||
    fail "$what's manual page differs from the build tree's app/iso2tlv.1"
  gzip -dc "$prefix/share/doc/iso2tlv/changelog.gz" | cmp -s "$sources/doc/changelog" - ||
    fail "$what's changelog differs from doc/changelog"
}

# The bore program of one sample, written by the given program in a
# directory of its own: the summary line and the file must match the build
# tree's.
convert_sample() {
  local into=$1 with=$2
  mkdir -p "$work/$into"
  cp "$sources/examples/plate.iso" "$work/$into/"
  (cd "$work/$into" && "$with" -s 5 -z 2.5 -r 2000 plate.iso >summary)
}

# --- cmake --install into a temporary prefix ---
if cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1; then
  check_layout "cmake --install" "$work/prefix"
  echo "ok: cmake --install lays out the program, its manual page and documentation"
else
  fail "cmake --install failed:"
  cat "$work/install.log"
fi

# --- the Debian package ---
if ! cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack -G DEB failed"
  exit 1
fi
deb=$work/package/iso2tlv_${version}_$(dpkg --print-architecture).deb
if [[ ! -f $deb ]]; then
  fail "no package named $(basename "$deb"); cpack made: $(cd "$work/package" && ls ./*.deb)"
  exit 1
fi

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == iso2tlv ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', not $version"
[[ $(field Architecture) == $(dpkg --print-architecture) ]] ||
  fail "Architecture is '$(field Architecture)'"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ -n $(field Section) ]] || fail "no Section"
depends=$(field Depends)
[[ $depends == *libc6* ]] || fail "Depends '$depends' does not name libc6"
# A summary line and a longer text under it.
description=$(field Description)
[[ $(head -n 1 <<<"$description") == *TALVIKON* ]] || fail "the Description's summary is '$description'"
(($(wc -l <<<"$description") > 1)) || fail "the Description has no long text"
echo "ok: $(basename "$deb"): Depends: $depends"

# Debian's own checks, as strict as its archive is: any error or warning
# fails (the informational and pedantic notes do not).
if command -v lintian >/dev/null; then
  if lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
    echo "ok: lintian finds no error or warning"
  else
    cat "$work/lintian.log"
    fail "lintian finds errors or warnings"
  fi
else
  echo "note: lintian is not installed, Debian's checks are left out"
fi

# Every file belongs to root, as an installed one will.
if dpkg-deb --contents "$deb" | awk '$2 != "root/root"' | grep -q .; then
  fail "files in the package not owned by root: $(dpkg-deb --contents "$deb" | awk '$2 != "root/root"')"
fi

# apt can install it here, its dependencies met (or has it already, on a
# developer's machine): asked for a simulation only, so nothing is
# installed.
if command -v apt-get >/dev/null; then
  if apt-get install --simulate "$deb" >"$work/apt.log" 2>&1 &&
    grep -qE "^Inst iso2tlv \($version|iso2tlv is already the newest version \($version\)" \
      "$work/apt.log"; then
    echo "ok: apt-get would install it"
  else
    cat "$work/apt.log"
    fail "apt-get install --simulate does not install the package"
  fi
fi

dpkg-deb -x "$deb" "$work/root"
check_layout "the package" "$work/root/usr"

packaged=$work/root/usr/bin/iso2tlv
[[ $("$packaged" --version) == "iso2tlv $version" ]] ||
  fail "the packaged program's --version says '$("$packaged" --version)'"
# The page's title line and the changelog's latest entry name the same
# version (lintian does not compare the changelog with the package).
gzip -dc "$work/root/usr/share/man/man1/iso2tlv.1.gz" | grep -q "^\.TH ISO2TLV 1 .*\"iso2tlv $version\"" ||
  fail "the manual page's .TH does not name iso2tlv $version"
gzip -dc "$work/root/usr/share/doc/iso2tlv/changelog.gz" | head -n 1 | grep -q "^iso2tlv ($version) " ||
  fail "the changelog's latest entry is not for $version: $(gzip -dc "$work/root/usr/share/doc/iso2tlv/changelog.gz" | head -n 1)"

convert_sample built "$program"
convert_sample packaged "$packaged"
cmp "$work/built/plate.tlv" "$work/packaged/plate.tlv" ||
  fail "the packaged program's bore program differs from the build tree's"
cmp "$work/built/summary" "$work/packaged/summary" ||
  fail "the summary lines differ: '$(cat "$work/packaged/summary")'"
# A bore program at all, not two empty ones alike.
[[ $(tail -c 3 "$work/packaged/plate.tlv" | od -An -tx1 | tr -d ' ') == 030d0a ]] ||
  fail "the packaged program's bore program has no closing block"
echo "ok: the packaged program converts examples/plate.iso as the build tree's does"

exit "$failed"
