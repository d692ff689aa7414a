#!/usr/bin/env bash
# On a Wayland session the X11 grabs of a program running through XWayland bind only other X
# clients, so a saver that needs a password hands the lock to the session: it asks logind (a
# fake one on a private system bus) to lock our session, and shows its picture without a lock
# of its own (no kiosk, no grab, no guard; the first input ends it). When logind refuses, or is
# not there, the saver says so and does not claim a lock.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/unlock-rig.sh"
unlock_setup "$1"
rig_start_system_bus
rig_start_fake_logind "$UNLOCK_BUILD/tests/e2e/logind/fake-logind" yes
rig_show_on_fail "$RIG_DIR/logind.log" 20
saver_host_start -u ORBO_TEST_PASSWORD LD_PRELOAD="$RIG_PAM_PRELOAD" XDG_SESSION_TYPE=wayland \
    WAYLAND_DISPLAY=wayland-orbo-test

# The picture runs without a lock of its own, and the first key after the grace ends it.
run_without_own_lock() { # WHAT
    kill -USR2 "$HOST_PID"
    saver_wait active 1 5
    sleep 1.7
    [ "$(saver_status kiosk)" = 0 ] || fail "$1: the saver put up a kiosk of its own"
    [ "$(saver_status keyboard)" = 0 ] || fail "$1: the saver grabbed the keyboard"
    [ "$(guard_pid)" = 0 ] || fail "$1: a lock guard runs"
    "$GRAB_PROBE" >/dev/null || fail "$1: the keyboard is held"
    saver_wait sessionLock 1 1
    xdotool key shift
    saver_wait active 0 3
    [ "$(saver_status prompt)" = 0 ] || fail "$1: the saver asked for a password"
}

run_without_own_lock "handed to logind"
rig_wait_log "$FAKE_LOGIND_LOG" '^lock c1 by Session.Lock sender-pid=' 3 ||
    fail "our session was not locked through logind"
grep -q "^session-by-pid $HOST_PID$" "$FAKE_LOGIND_LOG" || fail "logind was not asked for our own session"
unlock_wait_line authNote 'the screen is locked by the session' 2
[ -z "$(unlock_line notice)" ] || fail "a notice after a lock that worked: $(unlock_line notice)"
echo "the lock went to the session through logind; the saver showed the picture only"

rig_logind_answer refuse
run_without_own_lock "logind refuses"
unlock_wait_line notice '^Could not lock the session (logind: Permission denied; no session bus.*); the screen saver runs without a password\.$' 3
echo "a refused lock is said, and not claimed"

rig_stop_fake_logind
run_without_own_lock "no logind"
unlock_wait_line notice '^Could not lock the session (logind: .*org.freedesktop.login1.*); the screen saver runs without a password\.$' 3
[ "$(rig_logind_locks)" = 1 ] || fail "logind locked $(rig_logind_locks) times"
echo "Wayland hand-over checks passed"
