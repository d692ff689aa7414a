#!/usr/bin/env bash
# Attack: 10,000 random key and pointer events from xdotool while locked (typing, Return,
# Escape, Tab, Alt+Tab, Ctrl+Alt+F1..F12, Super, Ctrl+Q, Alt+F4, F11, clicks of every button
# everywhere, drags). A second client that had the focus before the lock logs every event it
# gets: none may reach it. Afterwards the application still runs, still locked (its guard never
# had to take over), and the test password still unlocks.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/unlock-rig.sh"
unlock_setup "$1"
rig_start_client "$RIG_DIR/bystander.log" '^ready' "$EVENT_LOG" 100 100 600 400 "$DESKTOP" || fail "the second client did not start"
unlock_start_host
unlock_lock
guard="$(guard_pid)"
inputs_before="$(grep -c '^input' "$RIG_DIR/bystander.log" || true)"

seed="${ORBO_SEED:-$RANDOM}"
python3 "$UNLOCK_DIR/random-input.py" 10000 1280x720 "$seed" >"$RIG_DIR/events"
started="$(now_ms)"
while read -r chain; do
    # shellcheck disable=SC2086 # a chain is many words by design
    xdotool $chain
    pid_alive "$HOST_PID" || fail "the application died during the attack (seed $seed)"
done <"$RIG_DIR/events"
took=$(($(now_ms) - started))
sleep 1
echo "10000 random events (seed $seed) in $took ms"
pid_alive "$HOST_PID" || fail "the application died (seed $seed)"
[ "$(saver_status active)" = 1 ] || fail "the saver ended (seed $seed)"
[ "$(saver_status kiosk)" = 1 ] || fail "the kiosk was left (seed $seed)"
grep -q "orbo-lock-guard\[$guard\].*covered" "$RIG_DIR/host.log" && fail "the application stopped answering its guard (seed $seed)"
inputs_after="$(grep -c '^input' "$RIG_DIR/bystander.log" || true)"
[ "$inputs_after" = "$inputs_before" ] ||
    fail "$((inputs_after - inputs_before)) events reached the second client (seed $seed): $(grep '^input' "$RIG_DIR/bystander.log" | tail -n 3 | tr '\n' ' ')"
echo "no event reached the second client; the application runs, locked; $(unlock_line authNote | tr '|' '\n' | grep -c wrong || true) wrong passwords among the last log lines"
assert_no_desktop after-random-input
assert_grab_held "after 10000 random events"

# The owner still gets in: the card (past any Cancel hold-off), its field emptied, the password.
for _ in $(seq 1 40); do
    xdotool key shift
    sleep 0.2
    [ "$(saver_status prompt)" = 1 ] && break
done
saver_wait prompt 1 1
unlock_retype_password
saver_wait active 0 5
echo "random input held"
