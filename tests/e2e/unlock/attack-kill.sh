#!/usr/bin/env bash
# Attack: kill -9 of the locked application (with its card open). Within 0.5 s its guard
# covers every screen and holds the keyboard; a wrong password typed into the guard does
# nothing, the test password ends the lock.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/unlock-rig.sh"
unlock_setup "$1"
unlock_start_host
unlock_lock
guard="$(guard_pid)"
unlock_open_card
xdotool type --delay 10 "half typ"
sleep 0.3
grep -q "orbo-lock-guard\[$guard\].*covered" "$RIG_DIR/host.log" && fail "the guard covered while the application was healthy"

killed_at="$(now_ms)"
kill -9 "$HOST_PID"
unlock_wait_log "orbo-lock-guard\[$guard\].*covered (" 3 || fail "the guard did not take over"
covered_at="$(guard_log_ms "$guard" 'covered (')"
echo "kill -9: the guard covered after $((covered_at - killed_at)) ms"
[ $((covered_at - killed_at)) -le 500 ] || fail "the guard took $((covered_at - killed_at)) ms"
unlock_wait_log "orbo-lock-guard\[$guard\].*grabbed after" 2 || fail "the guard did not get the grabs"
assert_no_desktop after-kill
assert_grab_held "after kill -9"
unlock_through_guard "$guard"
echo "kill -9 held"
