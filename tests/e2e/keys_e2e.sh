#!/usr/bin/env bash
# The viewer's keys and its title and help lines, as a user meets them in a real terminal under
# tmux, whose terminal description does not list keypad Enter: keypad Enter opens, Alt and a key
# does nothing, Esc goes back at once; at 80x24 the whole key help and the path of screens, and
# narrower whole hints left out and the path cut from the left. Every wait is bounded.
# Usage: keys_e2e.sh <vemo executable>
set -euo pipefail

session=keys
source "$(dirname "$0")/../tmux_harness.sh"

# Presses j $1 times and waits for the cursor on the row titled $2.
down() {
  for (( i = 0; i < $1; ++i )); do keys j; done
  waitFor "^> $2 *\$"
}

tm new-session -d -s keys -x 80 -y 24 -e 'PS1=keys$ ' bash --norc --noprofile
waitFor '^keys\$'
keys "$program; echo EXIT=\$?" Enter
waitFor '^> Device Info' 20

echo "== 80x24: the whole key help and the root's title =="
waitFor '^ Up/Down/PgUp/PgDn move  Enter/Right open  Left/Bksp/Esc back  l log  q quit$'
waitFor '^ Vemo$'

echo "== keypad Enter opens =="
down 2 UMTS
keys KPEnter
waitFor '^ Vemo › UMTS$'
waitFor '^> NAS GMM'

echo "== Alt and a key does nothing =="
keys M-x M-q M-l M-j
down 1 'NAS MM'  # read after them: they have been taken by now
waitFor '^ Vemo › UMTS$'
screen | grep -q '^ Log *$' && fail "Alt+l showed the log"

echo "== the path of a deep screen: whole at 80 columns, cut from the left at 30 =="
down 10 'LTE Neighbor Cell Meas'
keys KPEnter
waitFor '^ Vemo › UMTS › LTE Neighbor Cell Meas$'
tm resize-window -t keys -x 30 -y 24
waitFor '^ … › LTE Neighbor Cell Meas$'
waitFor '^ Left/Bksp/Esc back  q quit$'  # the hints that fit, each whole
tm resize-window -t keys -x 80 -y 24
waitFor '^ Vemo › UMTS › LTE Neighbor Cell Meas$'

echo "== Esc alone goes back at once =="
keys Escape
waitFor '^ Vemo › UMTS$' 1
waitFor '^> LTE Neighbor Cell Meas'

echo "== q quits with status 0 and gives the terminal back =="
keys q
waitFor '^EXIT=0$'
expectRestored

echo "PASS"
