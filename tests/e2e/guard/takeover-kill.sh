#!/usr/bin/env bash
# kill -9 of the visualizer: within 0.5 s the guard covers every pixel of the desktop, holds the
# keyboard grab against a second client, refuses a wrong password and opens for the right one.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/guard-lib.sh"
guard_setup "$1"

shoot before
[ "$(colour_pixels before "$DESKTOP")" -gt 0 ] || fail "the desktop colour is not on screen before the test"
guard_start_parent
rig_wait_log "$RIG_DIR/parent.out" 'parent grabbed the keyboard' 5 || fail "the parent did not grab the keyboard"
sleep 1
grep -q 'covered' "$RIG_DIR/guard.log" && fail "the guard covered while the parent was healthy"

killed_at="$(now_ms)"
guard_kill_parent
covered_at="$(log_time_ms 'covered (')"
echo "take-over after kill -9: $((covered_at - killed_at)) ms"
[ $((covered_at - killed_at)) -le 500 ] || fail "took $((covered_at - killed_at)) ms to cover"
sleep 0.3
assert_covered after-kill
rig_wait_log "$RIG_DIR/guard.log" 'grabbed after' 2 || fail "the guard did not get the grabs"
assert_grab_held "after kill -9"
unlock_with_password
