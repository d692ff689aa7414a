#!/usr/bin/env bash
# Attack: a busy machine. The locked application's GUI thread stalls for 3 s three times, then the
# whole process is stopped for 1.5 s and let go for 0.5 s, ten times over: the guard only watches
# and the saver stays the application's. A popup that raises itself during a 6 s stall is kept
# off the screen by the guard's shield, which comes down when the GUI thread moves again. Then the
# GUI thread hangs for good while the rest of the process lives on: after 10 s without progress
# the guard covers, takes the keyboard from the hung application and asks for the password itself.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/unlock-rig.sh"
unlock_setup "$1"
unlock_start_host
unlock_lock
guard="$(guard_pid)"

not_covered() { # WHAT
    if grep -q "orbo-lock-guard\[$guard\].*covered" "$RIG_DIR/host.log"; then
        fail "$1 was taken for a dead or hung application: $(grep -m1 "orbo-lock-guard\[$guard\].*covered" "$RIG_DIR/host.log")"
    fi
    pid_alive "$HOST_PID" || fail "the application ended during $1"
}

for round in 1 2 3; do
    goes_on="$(grep -c 'the GUI thread goes on' "$RIG_DIR/host.log" || true)"
    unlock_block_gui 3000
    for _ in $(seq 1 100); do
        [ "$(grep -c 'the GUI thread goes on' "$RIG_DIR/host.log" || true)" -gt "$goes_on" ] && break
        sleep 0.1
    done
    sleep 0.5
    not_covered "a GUI thread stalled for 3 s"
done
echo "three 3 s stalls of the GUI thread: the guard only watched"

for round in $(seq 1 10); do
    kill -STOP "$HOST_PID"
    sleep 1.5
    kill -CONT "$HOST_PID"
    sleep 0.5
    not_covered "a process stopped for 1.5 s at a time"
done
sleep 1
saver_wait active 1 5
saver_wait keyboard 1 5
assert_no_desktop after-bursts
echo "ten stops of 1.5 s: the guard only watched, the saver is the application's"

# A popup (override-redirect, past the window manager) that raises itself while the GUI thread
# stands still: nothing of the application's pushes it back, so the guard shields the screens until
# the GUI thread moves again.
goes_on="$(grep -c 'the GUI thread goes on' "$RIG_DIR/host.log" || true)"
unlock_block_gui 6000
sleep 2.5
RAISER=00FF00
"$X_CLIENT" popup 300 300 400 300 "$RAISER" 100 >"$RIG_DIR/raiser.out" &
raiser=$!
RIG_PIDS+=("$raiser")
# Sampled every 100 ms, as the other windows that raise themselves over the lock are: never on
# screen two samples in a row (pushed back within about 0.1 s each time).
result="$("$X_CLIENT" sample 500 450 "$RAISER" 35 100)" # 3.5 s and more: past the stall's end
echo "a popup raising itself during a 6 s stall: $result"
longest="$(echo "$result" | sed -n 's/.*longest=\([0-9]*\).*/\1/p')"
[ "$longest" -le 1 ] || fail "the popup stayed on screen for $longest frames in a row"
unlock_wait_log "orbo-lock-guard\[$guard\].*shielding" 1 || fail "the guard did not shield"
for _ in $(seq 1 100); do
    [ "$(grep -c 'the GUI thread goes on' "$RIG_DIR/host.log" || true)" -gt "$goes_on" ] && break
    sleep 0.1
done
unlock_wait_log "orbo-lock-guard\[$guard\].*shield lowered" 3 || fail "the shield stayed up after the stall"
kill "$raiser"
wait "$raiser" 2>/dev/null || true
not_covered "a 6 s stall with a popup raising itself"
echo "the guard shielded the stalled application and stood down when it moved again"

blocked_at="$(now_ms)"
unlock_block_gui 120000
unlock_wait_log "orbo-lock-guard\[$guard\].*covered (" 16 || fail "the guard did not take over from a hung GUI thread"
covered_at="$(guard_log_ms "$guard" 'covered (')"
echo "GUI thread hung: the guard covered after $((covered_at - blocked_at)) ms ($(grep -m1 "orbo-lock-guard\[$guard\].*covered (" "$RIG_DIR/host.log" | sed 's/.*covered (//'))"
[ $((covered_at - blocked_at)) -ge 9500 ] || fail "the guard took over before 10 s without progress"
grep -q "orbo-lock-guard\[$guard\].*covered (no progress" "$RIG_DIR/host.log" || fail "the take-over does not name the hung GUI thread"
unlock_wait_log "orbo-lock-guard\[$guard\].*closed the X connection of the hung visualizer ([1-9]" 3 ||
    fail "the hung application's X connection was not closed"
unlock_wait_log "orbo-lock-guard\[$guard\].*grabbed after" 3 || fail "the guard did not get the grabs from the hung application"
assert_no_desktop after-hang
assert_grab_held "after the GUI thread hung"
unlock_through_guard "$guard"
echo "a busy machine held"
