# Shared steps of the unlock and lock checks: a private X server (Xvfb, or Xorg with two dummy
# screens) with openbox and a magenta desktop, the test PAM stack, the application (the saver
# test host: OrboDisplay's own delegate with a status file and SIGUSR2 for "Start Screen Saver
# Now") locked by the test password, and the two proofs every attack ends with. Source after
# $ORBO_RIG (this brings saver/saver-rig.sh along); call unlock_setup BUILD first.
#
#   unlock_setup BUILD [--two-screens] [--pam-empty]   servers, settings; nothing started yet
#   unlock_start_host            the application under pam_wrapper; HOST_PID
#   unlock_lock                  starts the locked saver and waits until it holds the keyboard
#                                and the guard watches; past the input grace afterwards
#   unlock_open_card             a key press; waits for the card
#   unlock_block_gui MS          blocks the application's GUI thread for MS ms (at once; returns)
#   unlock_line KEY              a whole status line (authNote, message, notice, cardNotice)
#   unlock_wait_line KEY PATTERN [S]
#   unlock_type TEXT             types TEXT and Return
#   unlock_retype_password       empties the open card's field, then types the password
#   assert_no_desktop NAME       screenshot NAME: not one desktop pixel on screen
#   assert_grab_held WHAT        a second X client cannot take the keyboard grab
#   guard_pid                    the running guard's pid (0 when none)
#   unlock_guard_takes_over      locks, kills the application, waits until its guard holds the
#                                lock; GUARD names the guard
#   keeper_of GUARD              KEEPER: the pid of the keeper beneath that guard, once it covers

DESKTOP=FF00FF # the root window's colour: any magenta pixel on screen is uncovered desktop
UNLOCK_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$UNLOCK_DIR/../saver/saver-rig.sh"

unlock_setup() {
    local build="$1" screens="" pam=""
    shift
    for arg in "$@"; do
        case "$arg" in
        --two-screens) screens=--two-screens ;;
        --pam-empty) pam=--empty ;;
        esac
    done
    saver_setup "$build" $screens
    trap 'unlock_cleanup; rig_stop' EXIT
    UNLOCK_BUILD="$build"
    GRAB_PROBE="$build/tests/e2e/guard/xgrab-probe"
    X_CLIENT="$build/tests/e2e/guard/x-test-client"
    EVENT_LOG="$build/tests/e2e/unlock/x-event-log"
    export RIG_PAM_TALK_MODULE="$build/tests/e2e/pam/pam_orbo_talk.so"
    rig_start_pam $pam
    xsetroot -solid "#$DESKTOP"
    rig_set_setting saverRequirePassword true
    rig_show_on_fail "$RIG_DIR/host.log" 40
}

# True while PID is still the program at PATH (a pid that ended may be anyone's by now).
pid_is() { [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$(readlink -f "$2")" ]; }

# The guard ignores SIGTERM by design: never leave one behind. Runs as the EXIT trap, so no
# command here may fail.
unlock_cleanup() {
    local pid
    for pid in ${UNLOCK_GUARDS:-}; do
        if pid_is "$pid" "$UNLOCK_BUILD/saver/guard/orbo-lock-guard"; then kill -9 "$pid" 2>/dev/null || true; fi
    done
    if [ -n "${HOST_PID:-}" ] && pid_is "$HOST_PID" "$SAVER_HOST"; then kill -9 "$HOST_PID" 2>/dev/null || true; fi
    return 0
}

unlock_start_host() {
    # The test password is in the PAM stack's database, never in the application's environment.
    saver_host_start -u ORBO_TEST_PASSWORD LD_PRELOAD="$RIG_PAM_PRELOAD" ORBO_SAVER_BLOCK="$RIG_DIR/block-ms"
}

unlock_block_gui() {
    echo "$1" >"$RIG_DIR/block-ms"
    kill -URG "$HOST_PID"
}

guard_pid() {
    local pid
    pid="$(saver_status guardPid)"
    echo "${pid:-0}"
}

unlock_guard_takes_over() {
    unlock_lock
    GUARD="$(guard_pid)"
    kill -9 "$HOST_PID"
    unlock_wait_log "orbo-lock-guard\[$GUARD\].*grabbed after" 5 || fail "the guard did not take over"
}

keeper_of() {
    unlock_wait_log "orbo-lock-guard\[[0-9]*\].*keeper: covering beneath guard $1" 5 || fail "no keeper beneath guard $1"
    KEEPER="$(sed -n "s/^orbo-lock-guard\[\([0-9]*\)\].*keeper: covering beneath guard $1.*/\1/p" "$RIG_DIR/host.log" | tail -n 1)"
    UNLOCK_GUARDS="${UNLOCK_GUARDS:-} $KEEPER"
}

unlock_lock() {
    kill -USR2 "$HOST_PID"
    saver_wait kiosk 1 5
    saver_wait keyboard 1 5
    saver_wait guard 1 5
    local pid
    for _ in $(seq 1 50); do
        pid="$(guard_pid)"
        [ "$pid" != 0 ] && grep -q "orbo-lock-guard\[$pid\].*watching visualizer" "$RIG_DIR/host.log" && break
        sleep 0.1
    done
    [ "$pid" != 0 ] || fail "the lock guard did not start"
    UNLOCK_GUARDS="${UNLOCK_GUARDS:-} $pid"
    LOCKED_AT="$(now_ms)"
    # Input in the first 1.5 s of the saver is swallowed without asking for the password.
    sleep 1.7
}

unlock_line() { sed -n "s/^$1=//p" "$SAVER_STATUS" | head -n 1; }

unlock_wait_line() {
    local key="$1" pattern="$2" seconds="${3:-5}"
    for _ in $(seq 1 $((seconds * 20))); do
        unlock_line "$key" | grep -q -- "$pattern" && return 0
        sleep 0.05
    done
    fail "$key did not match '$pattern' within $seconds s (it is: $(unlock_line "$key"))"
}

unlock_open_card() {
    xdotool key shift
    saver_wait prompt 1 3
    saver_wait fieldFocus 1 3
}

unlock_type() {
    xdotool type --delay 10 -- "$1"
    xdotool key Return
}

unlock_retype_password() {
    local typed
    typed="$(saver_status typed)"
    [ "$typed" -gt 0 ] && xdotool key --repeat "$typed" --delay 0 BackSpace
    saver_wait typed 0 2
    unlock_type "$ORBO_TEST_PASSWORD"
}

# "X Y W H" of the card on the screen.
card_rect() { saver_status card | tr ',' ' '; }

# The monitors' rectangles as WxH+X+Y, one a line (parts of the root window outside every
# monitor are on no screen and do not count).
monitor_rects() {
    xrandr --listactivemonitors | sed -n 's|.* \([0-9]*\)/[0-9]*x\([0-9]*\)/[0-9]*+\([0-9]*\)+\([0-9]*\) .*|\1x\2+\3+\4|p'
}

assert_no_desktop() {
    import -window root "$SHOTS/$1.png"
    local uncovered=0 rect count
    for rect in $(monitor_rects); do
        count="$(convert "$SHOTS/$1.png" -crop "$rect" +repage -alpha off -fill black +opaque "#$DESKTOP" \
            -fill white -opaque "#$DESKTOP" -colorspace gray -format '%[fx:mean] %w %h' info: |
            awk '{ printf "%d\n", $1 * $2 * $3 + 0.5 }')"
        uncovered=$((uncovered + count))
    done
    [ -n "$(monitor_rects)" ] || fail "$1: no monitor found"
    [ "$uncovered" = 0 ] || fail "$1: $uncovered desktop pixels on screen"
    echo "$1: no desktop pixel on screen ($(monitor_rects | tr '\n' ' '))"
}

assert_grab_held() {
    local answer
    if answer="$("$GRAB_PROBE")"; then fail "$1: a second client took the keyboard grab"; fi
    echo "$1: a second client's keyboard grab was refused ($answer)"
}

# The guard's log time of its first line matching PATTERN, in ms.
guard_log_ms() {
    grep -m1 -- "orbo-lock-guard\[$1\].*$2" "$RIG_DIR/host.log" |
        sed -n 's/^orbo-lock-guard\[[0-9]*\] \([0-9]*\)\.\([0-9]*\):.*/\1\2/p'
}

unlock_wait_log() { rig_wait_log "$RIG_DIR/host.log" "$@"; } # PATTERN SECONDS

# The guard that took over: a wrong password is refused and the lock stays, the right one
# ends the guard and gives the desktop back.
unlock_through_guard() { # GUARD_PID
    local guard="$1" before
    before="$(grep -c "orbo-lock-guard\[$guard\].*wrong password" "$RIG_DIR/host.log" || true)"
    unlock_type "not the password"
    for _ in $(seq 1 250); do
        [ "$(grep -c "orbo-lock-guard\[$guard\].*wrong password" "$RIG_DIR/host.log" || true)" -gt "$before" ] && break
        sleep 0.02
    done
    [ "$(grep -c "orbo-lock-guard\[$guard\].*wrong password" "$RIG_DIR/host.log" || true)" -gt "$before" ] ||
        fail "the guard gave no answer to a wrong password"
    pid_alive "$guard" || fail "the guard ended after a wrong password"
    assert_no_desktop guard-after-wrong-password
    assert_grab_held "the guard, after a wrong password"
    unlock_type "$ORBO_TEST_PASSWORD"
    unlock_wait_log "orbo-lock-guard\[$guard\].*unlocked by the account password" 5 || fail "the right password did not end the guard"
    rig_wait_for 5 pid_gone "$guard" || fail "the guard still runs after the right password"
    import -window root "$SHOTS/guard-unlocked.png"
    [ "$(colour_pixels guard-unlocked "$DESKTOP")" -gt 0 ] || fail "the desktop did not come back"
    "$GRAB_PROBE" >/dev/null || fail "the keyboard is still held after the guard ended"
    echo "the guard refused a wrong password and ended for the right one"
}
