#!/usr/bin/env bash
# The viewer on the simulated baseband, as a user meets it in a real terminal under tmux. Every
# wait is bounded.
#
#     every_screen_e2e.sh <vemo>                    the shipped viewer on its own drive: within
#                                                   two minutes every screen with a source has
#                                                   values, kept after the phone left their
#                                                   technology
#     every_screen_e2e.sh <vemo_start> lte|umts|gsm the test viewer on a drive that starts on that
#                                                   technology: the measurement screens of its
#                                                   group keep changing, and every screen of the
#                                                   group fills within a refresh or two
set -euo pipefail

session=viewer
source "$(dirname "$0")/../tmux_harness.sh"
start=${2:-}
placeholder='Come [Bb]ack [Ll]ater'

# The groups of the launch screen and their items; the two "Device Info" items without a source
# always show the placeholder.
groups=("Device Info" "LTE" "UMTS" "GSM")
items=(3 13 15 11)
noSource=("Device Info/IMSI" "Device Info/IMEISV")

# What each start looks at: its groups, and its measurement screens as "group item". The shipped
# drive goes from LTE to UMTS to GSM first: walked the other way round, the screens of the
# technologies it has left show what they kept.
case "$start" in
  "") walked=(3 2 1 0); measured=() ;;
  lte) walked=(0 1); measured=("1 3" "1 8") ;;
  umts) walked=(2); measured=("2 5") ;;
  gsm) walked=(3); measured=("3 5") ;;
  *) echo "usage: every_screen_e2e.sh <vemo> | <vemo_start> lte|umts|gsm"; exit 2 ;;
esac

# Moves the cursor to row $1 (from 0) of a list screen, whose rows start on the second line.
moveTo() {
  keys Home
  for (( k = 0; k < $1; ++k )); do keys j; done
  local tries=200
  while (( tries-- > 0 )); do
    [ "$(lineOf '^> ')" = "$(( $1 + 2 ))" ] && return 0
    sleep 0.05
  done
  fail "the cursor did not reach row $1"
}
# Opens item $2 (from 0) of group $1 (from 0) from the launch screen; its name goes to $name.
open() {
  moveTo "$1"
  waitFor "^> ${groups[$1]} *\$" 10
  keys Enter
  waitFor "^ Vemo › ${groups[$1]} *\$" 10
  moveTo "$2"
  name=$(screen | sed -n 's/^> \(.*[^ ]\) *$/\1/p' | head -1)
  keys Enter
  waitFor "^ Vemo › ${groups[$1]} › ${name} *\$" 10
}
back() { keys Escape Escape; waitFor '^> (Device Info|LTE|UMTS|GSM) *$' 10; }
# The open screen shows a row with a key and its value (an item without data shows the
# placeholder or an empty row; section headers and the title are indented by one blank only).
hasValues() { screen | grep -vE "$placeholder" | grep -Eq '^(> |  )[^ ]'; }

if [ -n "$start" ]; then
  tm new-session -d -s viewer -x 120 -y 60 "$program $start 1 > $work/lines.txt 2>&1"
else
  tm new-session -d -s viewer -x 120 -y 60 "$program > $work/lines.txt 2>&1"
fi
launched=$SECONDS
waitFor '^> Device Info *$' 30

# First, while the drive is still where it started.
if (( ${#measured[@]} > 0 )); then echo "== measurements keep changing =="; fi
for screenOf in "${measured[@]}"; do
  read -r g i <<<"$screenOf"
  open "$g" "$i"
  before=$(screen)
  tries=400  # a refresh is due every five seconds
  while (( tries-- > 0 )) && [ "$(screen)" = "$before" ]; do sleep 0.05; done
  [ "$(screen)" != "$before" ] || fail "${groups[$g]}/$name did not change"
  back
done

# On a chosen start: two refreshes and the first report of the slowest metric, and some slack.
# On the shipped drive: two minutes of it, a refresh and some slack from the launch.
echo "== every screen with a source fills =="
for g in "${walked[@]}"; do
  for (( i = 0; i < ${items[$g]}; ++i )); do
    open "$g" "$i"
    key="${groups[$g]}/$name"
    if printf '%s\n' "${noSource[@]}" | grep -qx "$key"; then
      screen | grep -Eq "$placeholder" || fail "$key should show the placeholder"
    else
      if [ -n "$start" ]; then deadline=$(( SECONDS + 20 )); else deadline=$(( launched + 130 )); fi
      while (( SECONDS < deadline )) && ! hasValues; do sleep 0.05; done
      hasValues || fail "$key has no values $(( SECONDS - launched )) s after the launch"
    fi
    back
  done
done
echo "walked in $(( SECONDS - launched )) s"

keys q
tries=100
while (( tries-- > 0 )) && tm has-session -t viewer 2>/dev/null; do sleep 0.05; done
grep -q "Received Valid Metric" "$work/lines.txt" || fail "no metric reached the hub"
echo "PASS"
