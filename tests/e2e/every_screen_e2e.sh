#!/usr/bin/env bash
# The viewer on the simulated baseband, as a user meets it in a real terminal under tmux: every
# screen that has a source fills within a refresh or two of the start, and the values of the
# measurement screens keep changing. Every wait is bounded. Usage: every_screen_e2e.sh <vemo>
set -euo pipefail

session=viewer
source "$(dirname "$0")/../tmux_harness.sh"
placeholder='Come [Bb]ack [Ll]ater'

# The groups of the launch screen and their items; the two "Device Info" items without a source
# always show the placeholder.
groups=("Device Info" "LTE" "UMTS" "GSM")
items=(3 13 15 11)
noSource=("Device Info/IMSI" "Device Info/IMEISV")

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

tm new-session -d -s viewer -x 120 -y 60 "$program > $work/lines.txt 2>&1"
waitFor '^> Device Info *$' 30

echo "== every screen with a source fills =="
for (( g = 0; g < ${#groups[@]}; ++g )); do
  for (( i = 0; i < ${items[$g]}; ++i )); do
    open "$g" "$i"
    key="${groups[$g]}/$name"
    if printf '%s\n' "${noSource[@]}" | grep -qx "$key"; then
      screen | grep -Eq "$placeholder" || fail "$key should show the placeholder"
    else
      tries=400  # two refreshes and the first report of the slowest metric, and some slack
      while (( tries-- > 0 )) && screen | grep -Eq "$placeholder"; do sleep 0.05; done
      screen | grep -Eq "$placeholder" && fail "$key still shows the placeholder"
    fi
    back
  done
done

echo "== measurements keep changing =="
# Group and item of a measurement screen in each technology.
for screenOf in "1 3" "1 8" "2 5" "3 5"; do
  read -r g i <<<"$screenOf"
  open "$g" "$i"
  before=$(screen)
  tries=400  # a refresh is due every five seconds
  while (( tries-- > 0 )) && [ "$(screen)" = "$before" ]; do sleep 0.05; done
  [ "$(screen)" != "$before" ] || fail "${groups[$g]}/$name did not change"
  back
done

keys q
tries=100
while (( tries-- > 0 )) && tm has-session -t viewer 2>/dev/null; do sleep 0.05; done
grep -q "Received Valid Metric" "$work/lines.txt" || fail "no metric reached the hub"
echo "PASS"
