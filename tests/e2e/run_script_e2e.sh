#!/usr/bin/env bash
# The README's command that runs the viewer, as a newcomer types it in a terminal under tmux: it
# builds what is missing and starts the viewer on its screens; q ends it with status 0 and the
# terminal given back. Every wait is bounded. Usage: run_script_e2e.sh <repository>/scripts/run
set -euo pipefail

session=run
source "$(dirname "$0")/../tmux_harness.sh"

tm new-session -d -s "$session" -x 100 -y 30 -e 'PS1=run$ ' bash --norc --noprofile
waitFor '^run\$'
keys "$program; echo EXIT=\$?" Enter
waitFor '^> Device Info *$|^EXIT=' 120
screen | grep -q '^EXIT=' && fail "the command ended before the viewer showed"
waitFor '^ Up/Down/PgUp/PgDn move'
keys q
waitFor '^EXIT=0$' 10
expectRestored

echo "PASS"
