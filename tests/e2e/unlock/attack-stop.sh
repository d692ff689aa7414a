#!/usr/bin/env bash
# Attack: kill -STOP of the locked application (hung, its windows and grabs still in place).
# After the 2 s heartbeat time-out the guard covers, closes the hung application's X
# connection, takes the keyboard itself and asks for the password.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/unlock-rig.sh"
unlock_setup "$1"
unlock_start_host
unlock_lock
guard="$(guard_pid)"
stopped_at="$(now_ms)"
kill -STOP "$HOST_PID"
assert_no_desktop while-hung
unlock_wait_log "orbo-lock-guard\[$guard\].*covered (no heartbeat" 5 || fail "the guard did not take over from a hung application"
covered_at="$(guard_log_ms "$guard" 'covered (')"
echo "kill -STOP: the guard covered after $((covered_at - stopped_at)) ms (heartbeat time-out 2000 ms)"
[ $((covered_at - stopped_at)) -ge 1500 ] || fail "the guard took over before the time-out"
[ $((covered_at - stopped_at)) -le 3000 ] || fail "the guard took $((covered_at - stopped_at)) ms"
unlock_wait_log "orbo-lock-guard\[$guard\].*grabbed after" 3 || fail "the guard did not get the grabs from the hung application"
assert_no_desktop after-stop
assert_grab_held "after kill -STOP"
unlock_through_guard "$guard"
kill -CONT "$HOST_PID" 2>/dev/null || true
echo "kill -STOP held"
