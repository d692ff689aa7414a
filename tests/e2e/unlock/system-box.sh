#!/usr/bin/env bash
# The system box, when the password cannot be checked here (a PAM stack with no service at
# all): the card says so and hands over to polkit (the fake one, on a private system bus). The
# user's cancel (-2) is logged and not asked again by itself; six quick failures give five
# re-askings, then the lock waits for input; a yes ends the saver. With polkit gone as well the
# saver stays locked, says why in its notice and on the card, and offers the card again.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/unlock-rig.sh"
unlock_setup "$1" --pam-empty
rig_start_system_bus
rig_start_fake_polkit "$UNLOCK_BUILD/tests/e2e/polkit/fake-polkit" cancel
rig_show_on_fail "$RIG_DIR/polkit.log" 20
unlock_start_host
unlock_lock

# The card cannot check the password: the system box is asked; the user cancels it.
unlock_open_card
unlock_type "$ORBO_TEST_PASSWORD"
unlock_wait_line authNote 'cannot check the password here (.*); using the system box' 5
saver_wait backendUnavailable 1 2
saver_wait prompt 0 2
for _ in $(seq 1 50); do [ "$(rig_polkit_calls)" -ge 1 ] && break; sleep 0.1; done
[ "$(rig_polkit_calls)" = 1 ] || fail "polkit was asked $(rig_polkit_calls) times"
grep -q 'check action=org.orbo.visualizer.unlock-screen-saver flags=1 subject=unix-process' "$FAKE_POLKIT_LOG" ||
    fail "the question is not our action with user interaction allowed"
unlock_wait_line authNote 'password box Cancelled by the user (code -2) after [0-9.]* s' 5
sleep 2
[ "$(rig_polkit_calls)" = 1 ] || fail "a cancel was asked again by itself"
[ "$(saver_status active)" = 1 ] || fail "the cancel ended the saver"
saver_wait keyboard 1 2
echo "PAM unavailable: system box asked, the user's cancel logged with code -2 and not retried"

# Six quick failures in a row: five re-askings, then the lock waits for input.
rig_polkit_answer error
xdotool key shift
asking_again=0
for _ in $(seq 1 100); do
    [ "$(unlock_line notice)" = "The password box was closed by the system (The fake authority was told to fail); asking again." ] &&
        asking_again=1
    [ "$(rig_polkit_calls)" -ge 7 ] && break
    sleep 0.1
done
sleep 1.5
[ "$(rig_polkit_calls)" = 7 ] || fail "after six failures polkit was asked $(($(rig_polkit_calls) - 1)) times, not 6"
[ "$asking_again" = 1 ] || fail "the re-askings never said so in the notice"
[ "$(saver_status systemBox)" = 0 ] || fail "a box is still up"
[ "$(saver_status active)" = 1 ] || fail "the failures ended the saver"
saver_wait keyboard 1 2
assert_no_desktop after-failures
assert_grab_held "after six failures"
echo "six quick failures: five re-askings, then locked"

# The box answers yes: the saver ends.
rig_polkit_answer yes
xdotool key shift
saver_wait active 0 5
unlock_wait_line authNote 'password box accepted after' 2
echo "a yes from the system box ended the saver"

# Without polkit: the lock holds, the notice says why, the next input offers the card with it.
rig_stop_fake_polkit
kill -USR2 "$HOST_PID"
saver_wait kiosk 1 5
sleep 1.7
xdotool key shift
unlock_wait_line notice '^Could not ask for a password (.*polkit is not running.*); the screen stays locked\.$' 5
saver_wait backendUnavailable 0 2
[ "$(saver_status active)" = 1 ] || fail "the saver ended without a password"
saver_wait keyboard 1 2
sleep 1.2
xdotool key shift
saver_wait prompt 1 3
unlock_wait_line cardNotice 'the screen stays locked' 2
import -window root "$SHOTS/notice-on-card.png"
assert_no_desktop notice-on-card
assert_grab_held "with no way to check the password"
unlock_type "$ORBO_TEST_PASSWORD" # PAM still cannot check it, and there is no box: still locked
unlock_wait_line authNote 'cannot check the password here' 5
sleep 1
[ "$(saver_status active)" = 1 ] || fail "the saver ended without a password"
echo "system box checks passed; screenshots in $SHOTS"
