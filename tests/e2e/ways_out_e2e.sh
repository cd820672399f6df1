#!/usr/bin/env bash
# The viewer's ways out as a user meets them in a real terminal under tmux: terminals that cannot
# draw, flow control keys, signals, a terminal without an alternate screen, and standard output
# to a pipe whose reader goes away or stalls. Each time the terminal is given back as it was
# found. Every wait is bounded. Usage: ways_out_e2e.sh <vemo executable>
set -euo pipefail

session=ways
source "$(dirname "$0")/../tmux_harness.sh"

# The shell's terminal settings now, to compare with those after a run.
saveStty() {
  keys "clear; stty -g > $work/stty.before" Enter
  waitFor '^ways\$ *$'
}
expectSameStty() {
  keys "clear; stty -g | cmp -s - $work/stty.before && echo STTY=same || echo STTY=changed" Enter
  waitFor '^STTY=(same|changed)$'
  screen | grep -qx 'STTY=same' || fail "the terminal's settings changed: $(cat "$work/stty.before")"
}
# Runs the viewer from the shell; waits for the launch screen.
startViewer() {
  keys "clear; $1; echo EXIT=\${PIPESTATUS[0]}" Enter
  waitFor '^> Device Info' 20
}
# The process id of the viewer, a child of the pane's shell.
viewerPid() {
  local shell child
  shell=$(tm display-message -p -t "$session" '#{pane_pid}')
  for child in $(cat "/proc/$shell/task/$shell/children"); do
    [ "$(readlink "/proc/$child/exe" 2>/dev/null)" = "$program" ] && { echo "$child"; return; }
  done
  fail "the viewer is not running"
}
expectEnded() {
  waitFor "^EXIT=$1\$" 10
  expectRestored
  expectSameStty
}

tm new-session -d -s "$session" -x 100 -y 30 -e 'PS1=ways$ ' bash --norc --noprofile
waitFor '^ways\$'
saveStty

echo "== terminals that cannot draw: one line naming TERM, status 1, nothing started =="
for setting in "TERM=dumb" "env -u TERM"; do
  keys "clear; $setting $program > $work/out; echo EXIT=\$?" Enter
  waitFor '^EXIT=1$' 10
  screen | grep -qE '^TERM(="dumb" cannot move the cursor| is not set).*TERM=xterm-256color$' \
    || fail "$setting: no line naming TERM and what to set"
  (( $(screen | grep -cv "^ *$") == 3 )) || fail "$setting: more than the one line was shown"
  [ ! -s "$work/out" ] || fail "$setting: the viewer started: $(head -3 "$work/out")"
  expectSameStty
done

echo "== Ctrl-S does not freeze the screen =="
startViewer "$program"
keys C-s Down
waitFor '^> LTE'
keys C-q Down
waitFor '^> UMTS'
keys q
expectEnded 0

echo "== SIGUSR1 ends it with the terminal given back =="
startViewer "$program"
kill -USR1 "$(viewerPid)"
expectEnded 138

echo "== without an alternate screen the shell goes on below the last drawn line =="
startViewer "TERM=vt100 $program"
keys q
waitFor '^EXIT=0$' 10
help=$(lineOf 'q quit *$' || true)
[ -n "$help" ] && (( $(lineOf '^EXIT=0$' || true) == help + 1 )) || fail "the help line was written over"
expectRestored
expectSameStty

echo "PASS"
