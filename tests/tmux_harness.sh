# Sourced by the scripts that drive a program as a user meets it, in a real terminal under tmux:
# a private tmux server with one session named $session, the screen read back, bounded waits,
# keys in, and on every way out the server and any headless run ($headless) ended. Set `session`
# first; the program is the script's first argument.
program=$(realpath "$1")
command -v tmux >/dev/null || { echo "FAIL: tmux is missing (scripts/install-deps installs it)"; exit 1; }

work=$(mktemp -d)
socket="$work/tmux.sock"
headless=
tm() { tmux -S "$socket" -f /dev/null "$@"; }
cleanup() {
  tm kill-server 2>/dev/null || true
  [ -z "$headless" ] || kill -KILL "$headless" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
unset TMUX

screen() { tm capture-pane -p -t "$session"; }
fail() {
  echo "FAIL: $*"
  echo "--- screen ---"
  screen 2>/dev/null || true
  exit 1
}
# Polls until the screen shows (or, with `waitFor !`, no longer shows) the extended regular
# expression $1, for at most $2 seconds (5 by default).
waitFor() {
  local negate=
  if [ "$1" = "!" ]; then negate=1; shift; fi
  local tries=$(( ${2:-5} * 20 ))
  while (( tries-- > 0 )); do
    if screen | grep -Eq -- "$1"; then [ -z "$negate" ] && return 0
    else [ -n "$negate" ] && return 0; fi
    sleep 0.05
  done
  if [ -n "$negate" ]; then fail "the screen still shows: $1"; fi
  fail "the screen never showed: $1"
}
keys() { tm send-keys -t "$session" "$@"; }
# Waits at most $2 seconds for process $1 to end; fails saying $3 when it does not.
waitForEnd() {
  local tries=$(( $2 * 20 ))
  while (( tries-- > 0 )) && kill -0 "$1" 2>/dev/null; do sleep 0.05; done
  ! kill -0 "$1" 2>/dev/null || fail "$3"
}
lineOf() { screen | grep -nE -- "$1" | head -1 | cut -d: -f1; }

# The shell after the program: on the normal screen, cursor shown, line editing and echo back.
expectRestored() {
  [ "$(tm display-message -p -t "$session" '#{alternate_on} #{cursor_flag}')" = "0 1" ] \
    || fail "the terminal is still on the alternate screen or without its cursor"
  keys "clear; stty -a | grep -oE '(^| )-?(icanon|echo)( |$)' | tr -d ' ' | tr '\\n' ,; echo" Enter
  waitFor '^icanon,echo,$'
}
