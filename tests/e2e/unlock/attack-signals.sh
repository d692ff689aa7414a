#!/usr/bin/env bash
# Attack: the signals of a crash sent to the guard that has taken over (SEGV, ABRT, BUS, FPE, ILL,
# SYS: each ignored when a user sends it), then the guard dying outright, once by kill -9 and once
# by a real fault (its program counter set to 0 through gdb, where gdb is installed), then its
# keeper killed. Through all of it not one desktop pixel shows, the keyboard stays held, and the
# password still unlocks.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/unlock-rig.sh"
unlock_setup "$1"
unlock_start_host
unlock_guard_takes_over
guard="$GUARD"

for signal in SEGV ABRT BUS FPE ILL SYS; do
    kill "-$signal" "$guard"
    sleep 0.3
    pid_alive "$guard" || fail "kill -$signal ended the guard"
    assert_no_desktop "after-$signal"
    assert_grab_held "after kill -$signal"
done
echo "kill -SEGV, -ABRT, -BUS, -FPE, -ILL, -SYS: the guard holds"

# The keeper: a second process beneath the guard's covers that holds the lock should the guard die.
keeper_of "$guard"
keeper="$KEEPER"

# The guard's death, watched a frame every 20 ms: no frame shows the desktop.
die() { # HOW: ends $guard; then $guard is the new guard, which holds the lock
    local how="$1" old="$guard" sampler="$RIG_DIR/sample-$1.out"
    "$X_CLIENT" sample 640 100 "$DESKTOP" 100 20 >"$sampler" &
    local sampling=$!
    sleep 0.2
    case "$how" in
    kill) kill -9 "$old" ;;
    fault) gdb -p "$old" -batch -ex 'set $pc = 0' -ex detach >"$RIG_DIR/gdb.out" 2>&1 ;;
    esac
    rig_wait_for 5 pid_gone "$old" || fail "$how: the guard $old did not end"
    wait "$sampling"
    echo "$how of guard $old, desktop colour on screen: $(cat "$sampler")"
    grep -q ' shown=0 ' "$sampler" || fail "$how: the desktop showed when the guard ended ($(cat "$sampler"))"
    unlock_wait_log "orbo-lock-guard\[$keeper\].*keeper: started guard [0-9]* after guard $old" 5 ||
        fail "$how: the keeper started no new guard"
    guard="$(sed -n "s/^orbo-lock-guard\[$keeper\].*keeper: started guard \([0-9]*\) after guard $old.*/\1/p" "$RIG_DIR/host.log" | head -n 1)"
    UNLOCK_GUARDS="$UNLOCK_GUARDS $guard"
    unlock_wait_log "orbo-lock-guard\[$guard\].*grabbed after" 5 || fail "$how: the new guard did not get the grabs"
    assert_no_desktop "after-$how"
    assert_grab_held "after the guard's $how"
}
die kill
if command -v gdb >/dev/null; then
    died="$guard"
    die fault
    grep -q "orbo-lock-guard\[$keeper\].*guard $died ended (signal 11)" "$RIG_DIR/host.log" ||
        fail "the real fault was not a SIGSEGV ($(grep "keeper:" "$RIG_DIR/host.log" | tail -n 2))"
else
    echo "gdb is not installed: the real fault is not tried"
fi

# The keeper killed: the guard starts a new one beneath it.
kill -9 "$keeper"
unlock_wait_log "orbo-lock-guard\[$guard\].*the keeper $keeper ended" 3 || fail "the guard did not notice its keeper's end"
keeper_of "$guard"
keeper="$KEEPER"
assert_no_desktop after-keeper-killed
assert_grab_held "after the keeper was killed"
echo "kill -9 of the keeper: the guard started a new one ($keeper)"

unlock_through_guard "$guard"
rig_wait_for 5 pid_gone "$keeper" || fail "the keeper still runs after the unlock"
echo "the guard's crash signals held"
