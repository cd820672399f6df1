#!/usr/bin/env bash
# The front end's ways out that a program gone wrong takes, driven through the test program in a
# real terminal under tmux: a main thread that is stuck (a second Ctrl-C ends it), a programming
# error the framework catches (its message readable after the screens), a stack overflow. Each
# time the terminal is given back. Every wait is bounded. Usage: ways_out_test.sh <test program>
set -euo pipefail

session=tuiways
source "$(dirname "$0")/../tmux_harness.sh"

# Starts the program and opens the row $1 of its "Ways out" screen. The shell would drop the rest
# of its command line after a program that died of Ctrl-C, so a subshell that ignores it runs it.
takeWayOut() {
  keys "clear; ulimit -c 0; (trap '' INT; $program; exit \$?); echo EXIT=\$?" Enter
  waitFor '^> Long detail' 20
  keys End
  waitFor '^> Ways out'
  keys Enter
  waitFor '^> Flood standard output'
  while ! screen | grep -q "^> $1"; do keys Down; sleep 0.05; done
  keys Enter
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

echo "PASS"
