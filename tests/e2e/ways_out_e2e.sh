#!/usr/bin/env bash
# The viewer's ways out as a user meets them in a real terminal under tmux: terminals that cannot
# draw, flow control keys, signals, a terminal without an alternate screen, and standard output
# to a pipe whose reader goes away or stalls. Each time the terminal is given back as it was
# found. Every wait is bounded. Usage: ways_out_e2e.sh <vemo executable>
set -euo pipefail

session=ways
source "$(dirname "$0")/../tmux_harness.sh"
# Under ThreadSanitizer a program waits a second at exit unless told not to, which would hide how
# quickly it quits.
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}atexit_sleep_ms=0"
reader=
trap '[ -z "$reader" ] || kill "$reader" 2>/dev/null; cleanup' EXIT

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
# The process ids of the pane shell's children: the viewer's, or (readerPid) the other one's, the
# reader of its standard output.
childPid() {
  local shell child
  shell=$(tm display-message -p -t "$session" '#{pane_pid}')
  for child in $(cat "/proc/$shell/task/$shell/children"); do
    if [ "$(readlink "/proc/$child/exe" 2>/dev/null)" = "$program" ]; then
      [ "$1" = viewer ] && { echo "$child"; return; }
    else
      [ "$1" = reader ] && { echo "$child"; return; }
    fi
  done
  echo "FAIL: no $1 is running" >&2
}
viewerPid() { childPid viewer; }
readerPid() { childPid reader; }
# Shows the log pane, where the viewer tells of standard output's reader.
showLog() {
  waitFor 'l log'
  screen | grep -q '^ .*MetricsTrigger' || keys l
  waitFor '^ .*MetricsTrigger' 10
}
# A reader that stops reading: it leaves room in the pipe for a page only, so that the pipe is
# full within a second or two.
stall="python3 -c 'import fcntl, time"$'\n'"try: fcntl.fcntl(0, fcntl.F_SETPIPE_SZ, 4096)"$'\n'"except OSError: pass"$'\n'"time.sleep(600)'"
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

echo "== standard output's reader gone: told once in the log, the screens go on, q gives status 0 =="
goesOn() {
  keys Down Enter
  waitFor '^> NAS'
  keys q
  expectEnded 0
}
# A large window, so that the log pane holds many lines and the line is still there when looked at.
tm resize-window -t "$session" -x 250 -y 90
startViewer "$program | cat > $work/cat"
showLog
tries=200
while (( tries-- > 0 )) && ! grep -q 'Received Valid Metric' "$work/cat"; do sleep 0.05; done
kill "$(readerPid)"
waitFor '^ standard output: its reader is gone' 10
goesOn
tm resize-window -t "$session" -x 100 -y 30
# With standard error in a file, the log goes there: the reader's going is told once.
startViewer "$program 2> $work/log | head -1 > $work/head"
sleep 2  # lines are printed meanwhile
goesOn
[ "$(wc -l < "$work/head")" = 1 ] || fail "head got no line"
(( $(grep -c '^standard output: its reader is gone' "$work/log") == 1 )) \
  || fail "the reader's going was not told once in the log"

echo "== a stalled reader: the screens go on, q ends the viewer within a second with status 0 =="
startViewer "$program | $stall"
viewer=$(viewerPid)
sleep 3  # the pipe is full by now
showLog
before=$(screen)
keys Down
waitFor '^> LTE'
sleep 2
[ "$(screen)" != "$before" ] || fail "the screen stopped changing"
keys q
waitForEnd "$viewer" 1 "the viewer did not end within a second of q"
kill "$(readerPid)"
expectEnded 0

echo "== headless: a reader that is gone ends the viewer as it ends a filter =="
status=0
timeout 20 setsid "$program" </dev/null 2>/dev/null | head -1 >/dev/null || status=${PIPESTATUS[0]}
(( status == 141 )) || fail "headless with its reader gone it ended with status $status, not 141"

echo "== headless: a stalled reader does not keep SIGTERM from ending it =="
mkfifo "$work/fifo"
eval "exec $stall" < "$work/fifo" &
reader=$!
setsid "$program" </dev/null >"$work/fifo" 2>/dev/null &
headless=$!
sleep 3
kill -TERM "$headless"
waitForEnd "$headless" 1 "SIGTERM did not end the viewer within a second"
status=0
wait "$headless" || status=$?
headless=
kill "$reader"
reader=
(( status == 0 )) || fail "headless it ended with status $status"

echo "PASS"
