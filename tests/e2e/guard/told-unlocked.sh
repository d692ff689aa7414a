#!/usr/bin/env bash
# "unlocked" from the visualizer: the guard exits without ever covering, and the parent ending
# afterwards covers nothing.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/guard-lib.sh"
guard_setup "$1"

guard_start_parent --unlock-after 1500
wait_for "$RIG_DIR/parent.out" 'told the guard: unlocked' 5 || fail "the parent did not say unlocked"
wait_for "$RIG_DIR/guard.log" 'unlocked by the visualizer' 2 || fail "the guard did not hear it"
for _ in $(seq 1 50); do guard_alive || break; sleep 0.1; done
guard_alive && fail "the guard still runs after unlocked"
GUARD_PID=""
kill -9 "$PARENT_PID"
PARENT_PID=""
sleep 0.5
grep -q 'covered' "$RIG_DIR/guard.log" && fail "the guard covered although it was told unlocked"
shoot after-unlocked
[ "$(colour_pixels after-unlocked "$DESKTOP")" -gt 0 ] || fail "the desktop is not visible"
echo "told unlocked: the guard exited without covering"
