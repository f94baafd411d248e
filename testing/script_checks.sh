# What the scripted tests share, sourced after their arguments are read: a
# work directory that goes at the end, and failures noted so that every
# check runs before the script ends with `exit "$failed"`.

# Skips the test (exit 77) unless each tool is on the PATH; packages names
# the Debian packages that bring them.
require_tools() {
  local packages=$1 tool
  shift
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "skipped: $tool is needed (Debian: $packages)"
      exit 77
    fi
  done
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

fail() {
  echo "FAIL: $*"
  failed=1
}

# Fails unless the folder holds exactly the named files (paths within it).
expect_exactly_files() {
  local what=$1 folder=$2 file extra
  shift 2
  for file in "$@"; do
    [[ -f $folder/$file ]] || fail "$what lacks $file"
  done
  extra=$(cd "$folder" && find . -type f | sed 's|^\./||' | sort |
    grep -vxF -f <(printf '%s\n' "$@") || true)
  [[ -z $extra ]] || fail "$what holds files that are not to be installed: $extra"
}
