#!/usr/bin/env bash
# "unlocked" from the visualizer: the guard exits without ever covering, and the parent ending
# afterwards covers nothing.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/guard-lib.sh"
guard_setup "$1"

guard_start_parent --unlock-after 1500
rig_wait_log "$RIG_DIR/parent.out" 'told the guard: unlocked' 5 || fail "the parent did not say unlocked"
rig_wait_log "$RIG_DIR/guard.log" 'unlocked by the visualizer' 2 || fail "the guard did not hear it"
rig_wait_for 5 pid_gone "$GUARD_PID" || fail "the guard still runs after unlocked"
GUARD_PID=""
kill -9 "$PARENT_PID"
PARENT_PID=""
sleep 0.5
grep -q 'covered' "$RIG_DIR/guard.log" && fail "the guard covered although it was told unlocked"
shoot after-unlocked
[ "$(colour_pixels after-unlocked "$DESKTOP")" -gt 0 ] || fail "the desktop is not visible"
echo "told unlocked: the guard exited without covering"
