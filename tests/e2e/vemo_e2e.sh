#!/usr/bin/env bash
# The viewer as a user meets it, on the simulated baseband: in a real terminal under tmux (keys in,
# screen read back), then headless with its standard output redirected and no terminal. Every
# wait is bounded. Usage: vemo_e2e.sh <vemo executable>
set -euo pipefail

session=vemo
source "$(dirname "$0")/../tmux_harness.sh"

# Moves the cursor to the first row, then down to the row titled $1, and opens it.
open() {
  keys Home
  local tries=100 first cursor
  while (( tries-- > 0 )); do
    first=$(screen | grep -nE -- '^[> ] ' | head -1 | cut -d: -f1)
    cursor=$(screen | grep -nE -- '^> ' | head -1 | cut -d: -f1)
    [ -n "$first" ] && [ "$first" = "$cursor" ] && break
    sleep 0.05
  done
  local row
  row=$(screen | grep -nE -- "^[> ] $1( |$)" | head -1 | cut -d: -f1)
  [ -n "$row" ] || fail "no row titled $1"
  for (( i = first; i < row; i++ )); do keys j; done
  waitFor "^> $1( |$)"
  keys Enter
}

tm new-session -d -s vemo -x 110 -y 40 -e 'PS1=vemo$ ' bash --norc --noprofile
waitFor '^vemo\$'
keys "$program; echo EXIT=\$?" Enter

echo "== the launch screen lists the four groups =="
waitFor '^> Device Info' 20
for group in LTE UMTS GSM; do waitFor "^  $group\$"; done

echo "== LTE, Serving Cell Info: the serving cell within 6 seconds, bandwidths halved =="
open LTE
waitFor '^> NAS'
open 'Serving Cell Info'
waitFor 'phy_cell_id +[0-9]+' 6
waitFor 'dl_bw +(6|15|25|50|75|100)$'

echo "== back, UMTS, Tx Power =="
keys Left
waitFor '^[> ] Serving Cell Info'
keys Left
waitFor '^[> ] Device Info'
open UMTS
waitFor '^> NAS GMM'
open 'Tx Power'
waitFor 'TxPowerInfo 0' 6

echo "== the log pane shows the hub's lines =="
if ! screen | grep -q 'Received Valid Metric'; then keys l; fi
waitFor 'Received Valid Metric'

echo "== q quits with status 0 and leaves the terminal usable =="
keys q
waitFor '^EXIT=0$'
expectRestored

echo "== headless: no terminal, standard output redirected, ended by SIGTERM =="
setsid "$program" </dev/null >"$work/out" 2>"$work/err" &
headless=$!
sleep 3
kill -TERM "$headless"
status=0
wait "$headless" || status=$?
headless=
(( status == 0 )) || { cat "$work/err"; fail "headless run ended with status $status"; }
for line in 'pushing metric file' 'Querying SIM files' 'Received Valid Metric'; do
  grep -qx "$line" "$work/out" || { head -20 "$work/out"; fail "headless output lacks: $line"; }
done

echo "PASS"
