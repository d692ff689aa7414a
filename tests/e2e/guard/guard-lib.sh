# Shared steps of the lock-guard tests: an X server with openbox and a magenta desktop, the test
# PAM stack, the stand-in parent (guard-parent) with its guard, screenshots and the grab probe.
# Source after $ORBO_RIG; call guard_setup BUILD_DIR first.

DESKTOP=FF00FF # the root window's colour: any magenta pixel on screen is uncovered desktop

fail() {
    echo "FAIL: $*" >&2
    [ -f "$RIG_DIR/guard.log" ] && { echo "--- guard and parent stderr:" >&2; cat "$RIG_DIR/guard.log" >&2; }
    exit 1
}

guard_setup() { # BUILD_DIR
    local build="$1"
    GUARD="$build/saver/guard/orbo-lock-guard"
    PARENT="$build/tests/e2e/guard/guard-parent"
    PROBE="$build/tests/e2e/guard/xgrab-probe"
    CLIENT="$build/tests/e2e/guard/x-test-client"
    rig_begin
    trap 'guard_cleanup; rig_stop' EXIT
    rig_start_pam
    rig_start_xvfb 1280x720
    openbox --sm-disable >"$RIG_DIR/openbox.log" 2>&1 &
    RIG_PIDS+=("$!")
    for _ in $(seq 1 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    xsetroot -solid "#$DESKTOP"
    SHOTS="${ORBO_SHOTS:-$RIG_DIR/shots}"
    mkdir -p "$SHOTS"
    GUARD_PID=""
    PARENT_PID=""
}

# Never leave a guard behind: it ignores SIGTERM by design.
guard_cleanup() {
    [ -n "${PARENT_PID:-}" ] && kill -9 "$PARENT_PID" 2>/dev/null
    [ -n "${GUARD_PID:-}" ] && kill -9 "$GUARD_PID" 2>/dev/null
    return 0
}

now_ms() { date +%s%3N; }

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

# wait_for FILE PATTERN SECONDS
wait_for() {
    local deadline=$(($(now_ms) + ${3} * 1000))
    while [ "$(now_ms)" -lt "$deadline" ]; do
        grep -q -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.02
    done
    return 1
}

# The guard's log time of its first line matching PATTERN, in ms.
log_time_ms() {
    grep -m1 -- "$1" "$RIG_DIR/guard.log" | sed -n 's/^orbo-lock-guard\[[0-9]*\] \([0-9]*\)\.\([0-9]*\):.*/\1\2/p'
}

shoot() { import -window root "$SHOTS/$1.png"; }

# Pixels of colour RRGGBB in screenshot NAME.
colour_pixels() {
    convert "$SHOTS/$1.png" -alpha off -fill black +opaque "#$2" -fill white -opaque "#$2" \
        -colorspace gray -format '%[fx:mean] %w %h' info: | awk '{ printf "%d\n", $1 * $2 * $3 + 0.5 }'
}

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

# Running, and not merely a zombie that a stopped parent cannot reap.
guard_alive() {
    local stat
    stat="$(cat "/proc/$GUARD_PID/stat" 2>/dev/null)" || return 1
    [[ "$stat" != *") Z "* ]]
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
    wait_for "$RIG_DIR/guard.log" 'unlocked by the account password' 5 || fail "the right password did not unlock"
    for _ in $(seq 1 50); do guard_alive || break; sleep 0.1; done
    guard_alive && fail "the guard is still running after the right password"
    shoot unlocked
    [ "$(colour_pixels unlocked "$DESKTOP")" -gt 0 ] || fail "the desktop did not come back after unlocking"
    "$PROBE" >/dev/null || fail "the keyboard grab was not let go after unlocking"
    GUARD_PID=""
    echo "wrong password refused, right password unlocked"
}
