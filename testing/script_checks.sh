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
