# The converter's rules as a short awk script, the benchmark's peer:
#   mawk -v step=2 [-v safety=5 -v feed=100 -v rapid=1000] -f bench/peer.awk PART.iso
# The bore program goes to standard output. It follows the rules for the
# ordinary sources the benchmark generates (lines ending in CR or CR LF, none
# over 255 bytes, no Ctrl-Z byte, no LF right before a CR), and takes the
# numbers in double precision where the converter takes singles.
BEGIN {
  RS = "\r\n*"; ORS = "\r\n"
  if (safety == "") safety = 5
  if (feed == "") feed = 100
  if (rapid == "") rapid = 1000
  letter[1] = "X"; letter[2] = "Y"; letter[3] = "Z"
}
{
  for (i = 1; i <= 3; i++) {
    at = index($0, letter[i])
    if (at == 0) continue
    # The number text: up to 9 bytes of "+,-./0123456789" right behind the letter.
    if (match(substr($0, at + 1, 9), /^[-+,.\/0-9]+/)) {
      text[i] = substr($0, at + 1, RLENGTH); value[i] = text[i] + 0
    } else value[i] = 0
  }
  if (!pastHead) {
    print; refX = value[1]; refY = value[2]
    if (index($0, "Z")) pastHead = 1
    next
  }
  dx = value[1] - refX; dy = value[2] - refY
  if (step + 0 < sqrt(dx * dx + dy * dy)) {
    print "Z" safety "F" rapid; print "X" text[1] "Y" text[2]; print "Z" text[3] "F" feed
    refX = value[1]; refY = value[2]
  }
}
END { print "Z" safety "F" rapid; print "M30"; printf "%c%s", 3, ORS }
