#!/usr/bin/env bash
# Starts the game headless, lets it run for a while, ends it with SIGTERM and checks that it went through the
# shutdown sequence and exited with status 0.
set -u
game=${1:?game binary}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$game" >"$log" 2>&1 &
pid=$!
sleep 2
if ! kill -0 "$pid" 2>/dev/null; then
  echo "the game ended by itself before the signal:"; cat "$log"; exit 1
fi
kill -TERM "$pid"
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "the game did not end after SIGTERM"; kill -KILL "$pid"; cat "$log"; exit 1
fi
wait "$pid"; status=$?
cat "$log"
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
grep -qx "Program should quit normally now..." "$log" || { echo "no shutdown line"; exit 1; }
grep -q "Adding Layer" "$log" || { echo "the first layer was never added"; exit 1; }
echo "headless start and quit: ok"
