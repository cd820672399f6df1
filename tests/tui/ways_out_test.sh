#!/usr/bin/env bash
# The front end's ways out that a program gone wrong takes, driven through the test program in a
# real terminal under tmux: a main thread that is stuck (a second Ctrl-C ends it), a programming
# error the framework catches (its message readable after the screens), a stack overflow. Each
# time the terminal is given back. Every wait is bounded. Usage: ways_out_test.sh <test program>
set -euo pipefail

session=tuiways
source "$(dirname "$0")/../tmux_harness.sh"

# Opens the row $1 of the program's "Ways out" screen, from its first screen.
openWayOut() {
  waitFor '^> Long detail' 20
  keys End
  waitFor '^> Ways out'
  keys Enter
  waitFor '^> Flood standard output'
  while ! screen | grep -q "^> $1"; do keys Down; sleep 0.05; done
  keys Enter
}
# Starts the program and opens the row $1 of its "Ways out" screen. The shell would drop the rest
# of its command line after a program that died of Ctrl-C, so a subshell that ignores it runs it.
takeWayOut() {
  keys "clear; ulimit -c 0; (trap '' INT; $program; exit \$?); echo EXIT=\$?" Enter
  openWayOut "$1"
}

tm new-session -d -s "$session" -x 100 -y 30 -e 'PS1=tui$ ' bash --norc --noprofile
waitFor '^tui\$'

echo "== a stuck main thread: the first Ctrl-C cannot be honoured, the second ends it =="
takeWayOut 'Block the main thread'
sleep 0.3
keys C-c
sleep 0.5
screen | grep -q '^EXIT=' && fail "the stuck program ended at the first Ctrl-C"
keys C-c
waitFor '^EXIT=130$'
expectRestored

echo "== a programming error: its message stays readable after the screens =="
takeWayOut 'Break a framework rule'
waitFor '^EXIT=134$'
screen | grep -q 'TuiWayOutViewController: no prototype cell with the reuse identifier "Missing"' \
  || fail "the message of the programming error is not on the screen"
expectRestored

echo "== a stack overflow gives the terminal back too =="
takeWayOut 'Overflow the stack'
waitFor '^EXIT=[1-9][0-9]*$' 20
expectRestored

echo "== a reader that stalls, then resumes: a line in place of the lines left out =="
keys "clear; $program | { until [ -e $work/resume ]; do sleep 0.05; done; cat > $work/flood; };"\
" echo EXIT=\${PIPESTATUS[0]}" Enter
openWayOut 'Flood standard output'
waitFor '^ .*Flood standard output *$'
touch "$work/resume"
tries=200
while (( tries-- > 0 )) && ! grep -q 'lines left out' "$work/flood" 2>/dev/null; do sleep 0.05; done
keys Left Left
waitFor '^> Ways out'
keys Home
waitFor '^> Long detail'
keys j j Enter
waitFor '^ .*Printed *$'
keys q
waitFor '^EXIT=0$'
expectRestored
[ "$(head -2 "$work/flood" | tr '\n' ,)" = "tui test started,flood line 1 of 40000," ] \
  || fail "the output does not start with the first lines printed"
# Lines go on being left out while the flood still comes in after the reader resumed: a line for
# each gap, in its place.
leftOut=$(awk -F'[( ]' '/^\([0-9]+ lines left out: the reader of standard output fell behind\)$/ \
  { sum += $2 } END { print sum + 0 }' "$work/flood")
kept=$(grep -cE '^flood (line [0-9]+ of 40000|done)$' "$work/flood")
(( leftOut > 0 && kept + leftOut == 40001 )) || fail "$kept lines kept and $leftOut left out of 40001"
gap=$(grep -n 'lines left out' "$work/flood" | tail -1 | cut -d: -f1)
(( $(grep -n '^printed line 1$' "$work/flood" | cut -d: -f1) > gap )) \
  || fail "a line printed after the reader resumed is not after the line that tells of the gap"
sort -t' ' -k3,3n -c <(grep -E '^flood line' "$work/flood") || fail "the lines kept are out of order"

echo "PASS"
