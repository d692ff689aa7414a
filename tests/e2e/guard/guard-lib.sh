# Shared steps of the lock-guard tests: an X server with openbox and a magenta desktop, the test
# PAM stack, the stand-in parent (guard-parent) with its guard, screenshots and the grab probe.
# Source after $ORBO_RIG; call guard_setup BUILD_DIR first.

DESKTOP=FF00FF # the root window's colour: any magenta pixel on screen is uncovered desktop

guard_setup() { # BUILD_DIR
    local build="$1"
    GUARD="$build/saver/guard/orbo-lock-guard"
    PARENT="$build/tests/e2e/guard/guard-parent"
    PROBE="$build/tests/e2e/guard/xgrab-probe"
    CLIENT="$build/tests/e2e/guard/x-test-client"
    rig_begin
    trap 'guard_cleanup; rig_stop' EXIT
    rig_show_on_fail "$RIG_DIR/guard.log" # the guard's and the parent's stderr
    rig_start_pam
    rig_start_xvfb 1280x720
    rig_start_openbox
    xsetroot -solid "#$DESKTOP"
    rig_shots
    GUARD_PID=""
    PARENT_PID=""
}

# Never leave a guard behind: it ignores SIGTERM by design.
guard_cleanup() {
    [ -n "${PARENT_PID:-}" ] && kill -9 "$PARENT_PID" 2>/dev/null
    [ -n "${GUARD_PID:-}" ] && kill -9 "$GUARD_PID" 2>/dev/null
    return 0
}

# guard_start_parent [ARGS...]: the stand-in parent with its guard; sets PARENT_PID and GUARD_PID.
guard_start_parent() {
    (LD_PRELOAD="$RIG_PAM_PRELOAD" exec "$PARENT" "$GUARD" "$@" >"$RIG_DIR/parent.out" 2>>"$RIG_DIR/guard.log") &
    PARENT_PID=$!
    for _ in $(seq 1 100); do
        GUARD_PID="$(sed -n 's/^guard \([0-9][0-9]*\)$/\1/p' "$RIG_DIR/parent.out")"
        [ -n "$GUARD_PID" ] && grep -q 'watching visualizer' "$RIG_DIR/guard.log" && return 0
        sleep 0.1
    done
    fail "the parent did not start its guard"
}

# The guard's log time of its first line matching PATTERN, in ms.
log_time_ms() {
    grep -m1 -- "$1" "$RIG_DIR/guard.log" | sed -n 's/^orbo-lock-guard\[[0-9]*\] \([0-9]*\)\.\([0-9]*\):.*/\1\2/p'
}

shoot() { import -window root "$SHOTS/$1.png"; }

assert_covered() { # NAME
    shoot "$1"
    local uncovered
    uncovered="$(colour_pixels "$1" "$DESKTOP")"
    [ "$uncovered" = "0" ] || fail "$1: $uncovered desktop pixels visible"
}

assert_grab_held() { # WHAT
    local answer
    if answer="$("$PROBE")"; then fail "$1: a second client took the keyboard grab"; fi
    echo "$1: second client's grab refused ($answer)"
}

type_password() { # TEXT
    xdotool type --delay 15 -- "$1"
    xdotool key Return
}

guard_alive() { pid_alive "$GUARD_PID"; }

# kill -9 of the parent; waits until the guard has covered the screen.
guard_kill_parent() {
    kill -9 "$PARENT_PID"
    PARENT_PID=""
    rig_wait_log "$RIG_DIR/guard.log" 'covered (' 2 || fail "the guard did not take over"
}

# Wrong password refused, right one unlocks; the screen is covered until then.
unlock_with_password() {
    local wrong_before
    wrong_before="$(grep -c 'wrong password' "$RIG_DIR/guard.log" || true)"
    type_password "not the password"
    for _ in $(seq 1 250); do
        [ "$(grep -c 'wrong password' "$RIG_DIR/guard.log" || true)" -gt "$wrong_before" ] && break
        sleep 0.02
    done
    [ "$(grep -c 'wrong password' "$RIG_DIR/guard.log" || true)" -gt "$wrong_before" ] || fail "the wrong password got no answer"
    guard_alive || fail "the guard ended after a wrong password"
    assert_covered after-wrong-password
    assert_grab_held "after a wrong password"
    type_password "$ORBO_TEST_PASSWORD"
    rig_wait_log "$RIG_DIR/guard.log" 'unlocked by the account password' 5 || fail "the right password did not unlock"
    rig_wait_for 5 pid_gone "$GUARD_PID" || fail "the guard is still running after the right password"
    shoot unlocked
    [ "$(colour_pixels unlocked "$DESKTOP")" -gt 0 ] || fail "the desktop did not come back after unlocking"
    "$PROBE" >/dev/null || fail "the keyboard grab was not let go after unlocking"
    GUARD_PID=""
    echo "wrong password refused, right password unlocked"
}
