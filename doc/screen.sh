#!/usr/bin/env bash
# Remakes doc/screen.png, the dialogue's screen as the operator sees it: the
# program is run under tmux on a copy of examples/plate.iso, typed at up to
# the last entry, and its 80x25 cells are drawn as an SVG in a monospace
# font, light grey on black with the cursor, which rsvg-convert turns into
# the PNG.
#
# Usage: doc/screen.sh [path/to/iso2tlv [picture.png]]
#        doc/screen.sh --check path/to/iso2tlv
# --check takes the picture again and fails when doc/screen.png is not the
# same, so that the README never shows a screen the program no longer
# draws; it skips (77) where a tool or the font is missing.
# Needs tmux, librsvg2-bin and fonts-dejavu-core.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
check=false
if [[ ${1:-} == --check ]]; then
  check=true
  shift
fi
program=$(realpath "${1:-$here/../build/app/iso2tlv}")
picture=$(realpath "${2:-$here/screen.png}")

missing() {
  if $check; then
    echo "skipped: $1 is needed (Debian: $2)"
    exit 77
  fi
  echo "$1 is needed (Debian: $2)" >&2
  exit 1
}
command -v tmux >/dev/null || missing tmux tmux
command -v rsvg-convert >/dev/null || missing rsvg-convert librsvg2-bin
# Another font would give another picture.
command -v fc-match >/dev/null && [[ $(fc-match -f '%{family}' 'DejaVu Sans Mono') == *"DejaVu Sans Mono"* ]] ||
  missing "the font DejaVu Sans Mono" fonts-dejavu-core

work=$(mktemp -d)
socket=$work/tmux
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$here/../examples/plate.iso" "$work/"

tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$work" \
  "LC_ALL=C.UTF-8 '$program'; sleep 60"

# Waits until the screen shows text, for at most five seconds.
wait_for() {
  for _ in $(seq 50); do
    tmux -S "$socket" capture-pane -p | grep -qF -- "$1" && return
    sleep 0.1
  done
  echo "the screen never showed '$1':" >&2
  tmux -S "$socket" capture-pane -p >&2
  exit 1
}

# The source and the step typed, the safety height and the working feed
# left at their defaults; the rapid feed's prompt waits.
wait_for "(*.*)"
tmux -S "$socket" send-keys plate.iso Enter
wait_for "в mm"
tmux -S "$socket" send-keys 5 Enter Enter Enter
wait_for "<F1000>"
sleep 0.3

mapfile -t rows < <(LC_ALL=C.UTF-8 tmux -S "$socket" capture-pane -p)
read -r cursor_column cursor_row < <(tmux -S "$socket" display -p '#{cursor_x} #{cursor_y}')

# One cell is 10 by 20 pixels; each character is placed in its own cell,
# so the columns line up whatever the font's advance.
width=10 height=20 baseline=15
{
  echo "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"$((80 * width))\" height=\"$((25 * height))\">"
  echo '<rect width="100%" height="100%" fill="#000"/>'
  echo "<rect x=\"$((cursor_column * width))\" y=\"$((cursor_row * height + 17))\" width=\"$width\" height=\"2\" fill=\"#aaa\"/>"
  echo '<g font-family="DejaVu Sans Mono" font-size="16" fill="#aaa">'
  export LC_ALL=C.UTF-8
  for ((row = 0; row < ${#rows[@]} && row < 25; row++)); do
    line=${rows[row]}
    for ((column = 0; column < ${#line}; column++)); do
      character=${line:column:1}
      case $character in
        ' ') continue ;;
        '&') character='&amp;' ;;
        '<') character='&lt;' ;;
        '>') character='&gt;' ;;
      esac
      echo "<text x=\"$((column * width))\" y=\"$((row * height + baseline))\">$character</text>"
    done
  done
  echo '</g></svg>'
} >"$work/screen.svg"

if $check; then
  rsvg-convert --format png --output "$work/screen.png" "$work/screen.svg"
  if ! cmp -s "$work/screen.png" "$picture"; then
    echo "FAIL: $picture is not the screen the program draws; run doc/screen.sh to take it again:"
    printf '%s\n' "${rows[@]}"
    exit 1
  fi
  echo "ok: $picture shows the screen the program draws"
else
  rsvg-convert --format png --output "$picture" "$work/screen.svg"
  echo "wrote $picture"
fi
