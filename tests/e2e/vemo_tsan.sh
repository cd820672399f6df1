#!/usr/bin/env bash
# Runs the viewer without a terminal on the simulated baseband's stream for a while, then stops
# it with SIGTERM: it must end with status 0, have shown valid metrics on standard output, and
# leave no sanitizer report on standard error.
#
#     tests/e2e/vemo_tsan.sh <vemo> [seconds, default 30]
set -uo pipefail
vemo=$1
seconds=${2:-30}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# A session of its own and no terminal on any of the three streams.
setsid "$vemo" </dev/null >"$out/stdout" 2>"$out/stderr" &
pid=$!
sleep "$seconds"
kill -TERM "$pid"
wait "$pid"
status=$?

failed=0
if [ "$status" -ne 0 ]; then
  echo "vemo ended with status $status" >&2
  failed=1
fi
if grep -q "ThreadSanitizer\|AddressSanitizer\|runtime error" "$out/stderr"; then
  echo "sanitizer report:" >&2
  failed=1
fi
if ! grep -q "^Received Valid Metric$" "$out/stdout"; then
  echo "no \"Received Valid Metric\" in $(wc -l <"$out/stdout") lines of standard output" >&2
  failed=1
fi
if [ "$failed" -ne 0 ]; then
  echo "--- end of standard error ---" >&2
  tail -n 60 "$out/stderr" >&2
fi
exit "$failed"
