#!/usr/bin/env bash
# Drives the front end's test program as a user meets it: in a real terminal under tmux (keys in,
# screen read back), with its standard output redirected, and once with no terminal at all.
# Every wait is bounded. Usage: tui_test.sh <test program>
set -euo pipefail

session=tui
source "$(dirname "$0")/../tmux_harness.sh"

reloadShown() {
  local shown
  shown=$(screen | grep -oE 'reload [0-9]+' | head -1 | cut -d' ' -f2)
  echo "${shown:-0}"
}

tm new-session -d -s tui -x 100 -y 30 -e 'PS1=tui$ ' bash --norc --noprofile
waitFor '^tui\$'

echo "== rows drawn, the long detail wrapped =="
keys "$program; echo EXIT1=\$?" Enter
waitFor '^ TUI Test' 20
waitFor '^> Long detail'
waitFor '^ Up/Down/PgUp/PgDn move  Enter/Right open  Left/Bksp/Esc back  l log  q quit$'
waitFor '^  Tick row 0 +reload'
start=$(lineOf START-OF-DETAIL)
end=$(lineOf END-OF-DETAIL)
[ -n "$start" ] && [ -n "$end" ] && (( end - start >= 2 )) || fail "the long detail did not wrap"
(( $(lineOf 'Open second') == end + 1 )) || fail "rows overlap the wrapped detail"

echo "== the cursor stays on its row across reloads =="
keys j j j j
waitFor '^> Tick row 1 '
header=$(lineOf '^ Fixed')
before=$(reloadShown)
tries=100
while (( tries-- > 0 )) && (( $(reloadShown) < before + 3 )); do sleep 0.05; done
(( $(reloadShown) >= before + 3 )) || fail "the table did not reload"
waitFor '^> Tick row 1 '
(( $(lineOf '^ Fixed') == header )) || fail "a reload scrolled the list"

echo "== tap and back =="
keys k k k
waitFor '^> Open second'
keys Enter
waitFor '^ TUI Test › Open second *$'
waitFor '^> Second row'
keys Left
waitFor '^ TUI Test *$'
waitFor '^> Open second'
keys Right
waitFor '^> Second row'
keys Escape
waitFor '^> Open second'
keys Left  # the root stays
waitFor '^ TUI Test *$'

echo "== the log pane shows printed and logged lines =="
keys j Enter
waitFor '^ TUI Test › Printed *$'
waitFor ! 'printed line'
keys l
waitFor '^ Log *$'
waitFor '^ printed line 3'
waitFor '^ logged line 3'
keys l
waitFor ! '^ Log *$'
keys BSpace
waitFor '^> Print lines'

echo "== a resize redraws =="
tm resize-window -t tui -x 60 -y 20
waitFor '^ Enter/Right open  Left/Bksp/Esc back  l log  q quit$'
keys Home
waitFor '^> Long detail'
start=$(lineOf START-OF-DETAIL)
end=$(lineOf END-OF-DETAIL)
[ -n "$end" ] && (( end - start >= 5 )) || fail "the detail did not wrap to the new width"
tm resize-window -t tui -x 100 -y 30
waitFor 'l log  q quit$'

echo "== q quits with status 0 and gives the terminal back =="
keys q
waitFor '^EXIT1=0$'
expectRestored

echo "== a fatal signal gives the terminal back too =="
keys "clear; ulimit -c 0; $program; echo EXIT3=\$?" Enter
waitFor '^ TUI Test' 20
shell=$(tm display-message -p -t tui '#{pane_pid}')
kill -QUIT "$(cut -d' ' -f1 "/proc/$shell/task/$shell/children")"
waitFor '^EXIT3=131$'
expectRestored

echo "== with standard output redirected the screens still show =="
keys "clear; $program > $work/lines.txt; echo EXIT2=\$?" Enter
waitFor '^ TUI Test' 20
keys j j Enter
waitFor '^ TUI Test › Printed *$'
keys l
waitFor '^ logged line 3'
screen | grep -q 'printed line' && fail "redirected output went to the pane"
keys q
waitFor '^EXIT2=0$'
for line in "tui test started" "printed line 1" "printed line 3"; do
  grep -qx "$line" "$work/lines.txt" || fail "\"$line\" is not in the redirected output"
done

echo "== with no terminal it runs headless until SIGTERM =="
setsid -w "$program" </dev/null >"$work/headless.txt" 2>&1 &
started=$!
headless=$started
tries=200
while (( tries-- > 0 )) && ! grep -q "tui test log line" "$work/headless.txt"; do sleep 0.05; done
# setsid runs the program in its own process, or forks it when it must (and then waits for it
# and answers its status).
if [ "$(readlink "/proc/$started/exe")" != "$program" ]; then
  headless=$(cut -d' ' -f1 "/proc/$started/task/$started/children" 2>/dev/null)
fi
kill -TERM "$headless"
waitForEnd "$started" 10 "SIGTERM did not end the headless program"
status=0
wait "$started" || status=$?
headless=
(( status == 0 )) || fail "the headless program ended with status $status"
grep -qx "tui test started" "$work/headless.txt" || fail "the headless program printed nothing"
grep -qx "tui test log line" "$work/headless.txt" || fail "the headless program logged nothing"
grep -q $'\e' "$work/headless.txt" && fail "the headless program drew on its output"
echo "PASS"
