#!/usr/bin/env bash
# Attack: kill -9 of the guard, then of the locked application (with its card open). The
# application starts a new guard within a second; once the application is killed, the guard
# covers every screen within 0.5 s and holds the keyboard; a wrong password typed into it does
# nothing, the test password ends the lock.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/unlock-rig.sh"
unlock_setup "$1"
unlock_start_host
unlock_lock
first="$(guard_pid)"
kill -9 "$first"
for _ in $(seq 1 30); do
    guard="$(guard_pid)"
    [ "$guard" != 0 ] && [ "$guard" != "$first" ] && break
    sleep 0.1
done
[ "$guard" != 0 ] && [ "$guard" != "$first" ] || fail "no new guard after the first was killed"
UNLOCK_GUARDS="$UNLOCK_GUARDS $guard"
unlock_wait_log "orbo-lock-guard\[$guard\].*watching visualizer" 2 || fail "the new guard does not watch"
echo "kill -9 of the guard: a new one ($guard) watches"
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
