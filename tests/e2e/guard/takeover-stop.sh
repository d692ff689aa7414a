#!/usr/bin/env bash
# kill -STOP of the visualizer (hung, still holding its keyboard grab): after the 2 s heartbeat
# time-out the guard covers, closes the hung parent's X connection, takes the grab itself and
# asks for the password.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/guard-lib.sh"
guard_setup "$1"

guard_start_parent
rig_wait_log "$RIG_DIR/parent.out" 'parent grabbed the keyboard' 5 || fail "the parent did not grab the keyboard"
"$PROBE" >/dev/null && fail "the parent's grab is not in force"
stopped_at="$(now_ms)"
kill -STOP "$PARENT_PID"
rig_wait_log "$RIG_DIR/guard.log" 'covered (no heartbeat' 5 || fail "the guard did not take over from a hung parent"
covered_at="$(log_time_ms 'covered (')"
echo "take-over after kill -STOP: $((covered_at - stopped_at)) ms (heartbeat time-out 2000 ms)"
[ $((covered_at - stopped_at)) -ge 1500 ] || fail "took over before the heartbeat time-out"
[ $((covered_at - stopped_at)) -le 3000 ] || fail "took $((covered_at - stopped_at)) ms"
rig_wait_log "$RIG_DIR/guard.log" 'closed the X connection of the hung visualizer ([1-9]' 2 ||
    fail "the hung parent's X connection was not closed"
rig_wait_log "$RIG_DIR/guard.log" 'grabbed after' 2 || fail "the guard did not get the grabs from the hung parent"
assert_covered after-stop
assert_grab_held "after kill -STOP"
unlock_with_password
kill -CONT "$PARENT_PID" 2>/dev/null || true
