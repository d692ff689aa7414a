#!/usr/bin/env bash
# Attack: the system password box over the lock, on two screens. PAM cannot check the password
# here, so the saver asks polkit, whose (fake) agent shows its box. While the box is up only the
# box may be reached or seen: another program's window, open and focused before the lock, gets
# no key after Alt+Tab, Ctrl+Alt+T, Super, Ctrl+Q or a click; screenshots show the box and not
# one pixel of the desktop or that program on either screen; no second client can take the
# keyboard. The box itself gets what is typed, also after a click on the saver and after Alt+Tab
# (which make the application active again), and the right password in it ends the saver. An
# agent's box that never comes up is given up after a few seconds, and a window of another
# program that comes up meanwhile stays under the saver.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/unlock-rig.sh"
unlock_setup "$1" --two-screens --pam-empty
rig_start_system_bus
rig_start_fake_polkit "$UNLOCK_BUILD/tests/e2e/polkit/fake-polkit" box "$ORBO_TEST_PASSWORD"
rig_show_on_fail "$RIG_DIR/polkit.log" 30
rig_start_client "$RIG_DIR/bystander.log" '^ready' "$EVENT_LOG" 100 100 600 400 "$DESKTOP" ||
    fail "the second client did not start"
unlock_start_host
unlock_lock
saver_wait covers 1 3

BOX_BLUE=3366CC
bystander_inputs() { grep -c '^input' "$RIG_DIR/bystander.log" || true; }
box_keys() { grep -c '^box key' "$FAKE_POLKIT_LOG" || true; }
box_window() { sed -n 's/^box shown \([0-9]*\) .*/\1/p' "$FAKE_POLKIT_LOG" | tail -n 1; }
focus_on_box() { [ "$(xdotool getwindowfocus)" = "$(box_window)" ]; }
# The box is raised over the saver by the saver's next restack, a moment after it takes the focus.
box_seen() { import -window root "$SHOTS/$1.png" && [ "$(colour_pixels "$1" "$BOX_BLUE")" -gt 10000 ]; }

# The card cannot check the password here: the system box is asked and comes up.
unlock_open_card
unlock_type "$ORBO_TEST_PASSWORD"
unlock_wait_line authNote 'cannot check the password here (.*); using the system box' 5
rig_wait_log "$FAKE_POLKIT_LOG" '^box shown' 5 || fail "the agent's box did not come up"
rig_wait_for 3 focus_on_box || fail "the box does not have the focus (it is on $(xdotool getwindowfocus))"
inputs_before="$(bystander_inputs)"
rig_wait_for 3 box_seen box-up || fail "the box cannot be seen over the saver"
assert_no_desktop box-up
assert_grab_held "with the box up"
echo "the box is up, has the focus, and is all that shows besides the saver"

# The attacks of someone at the keyboard: switch to the other program, open a terminal, the
# desktop's menu, quit, click; then type. Nothing may reach the other program.
keys_before="$(box_keys)"
xdotool key alt+Tab
xdotool type --delay 20 x
xdotool key ctrl+alt+t super ctrl+q alt+F4
xdotool mousemove 400 300 click 1 # over the other program's window, under the saver
xdotool mousemove 1700 400 click 1 # the cover on the second screen
xdotool type --delay 20 y
sleep 1
[ "$(bystander_inputs)" = "$inputs_before" ] ||
    fail "$(($(bystander_inputs) - inputs_before)) events reached the other program: $(grep '^input' "$RIG_DIR/bystander.log" | tail -n 3 | tr '\n' ' ')"
rig_wait_log "$FAKE_POLKIT_LOG" '^box key y' 3 || fail "typing after Alt+Tab and a click did not reach the box"
grep -q '^box key x' "$FAKE_POLKIT_LOG" || fail "the key typed after Alt+Tab did not reach the box"
grep -E '^box key (Tab|t|q|F4|Super_L)$' "$FAKE_POLKIT_LOG" && fail "a shortcut's key reached the box"
[ "$(saver_status active)" = 1 ] || fail "the saver ended"
saver_wait boxShown 1 1
saver_wait pointer 0 1 # the box takes clicks; nothing else is left to click on
rig_wait_for 3 focus_on_box || fail "the box lost the focus (it is on $(xdotool getwindowfocus))"
rig_wait_for 3 box_seen after-attacks || fail "the box went under the saver"
assert_no_desktop after-attacks
assert_grab_held "with the box up, after the attacks"
echo "Alt+Tab, Ctrl+Alt+T, Super, Ctrl+Q, Alt+F4 and clicks reached nothing; $(($(box_keys) - keys_before)) keys went to the box"

# The right password in the box, after a wrong one, ends the saver.
xdotool key Return # "xy" is not the password
rig_wait_log "$FAKE_POLKIT_LOG" '^box wrong' 3 || fail "the box did not check what was typed"
xdotool type --delay 20 -- "$ORBO_TEST_PASSWORD"
xdotool key Return
saver_wait active 0 5
unlock_wait_line authNote 'password box accepted after' 2
[ "$(bystander_inputs)" = "$inputs_before" ] || fail "the password reached the other program"
echo "the password typed into the box ended the saver"

# A box that never comes up: given up within a few seconds, and the lock says so on the card.
# A window of another program that comes up meanwhile stays under the saver.
rig_polkit_answer stranger "$ORBO_TEST_PASSWORD"
kill -USR2 "$HOST_PID"
saver_wait kiosk 1 5
saver_wait keyboard 1 5
sleep 1.7
xdotool key shift
saver_wait systemBox 1 3
rig_wait_log "$FAKE_POLKIT_LOG" '^box shown .* class Stranger' 5 || fail "the stranger's window did not come up"
sleep 0.5
import -window root "$SHOTS/stranger.png"
[ "$(colour_pixels stranger "$BOX_BLUE")" = 0 ] || fail "a window that is no agent's came above the saver"
assert_no_desktop stranger
saver_wait systemBox 0 8
unlock_wait_line notice 'Could not ask for a password (the password box did not come up on the screen); the screen stays locked' 2
grep -q '^cancel ' "$FAKE_POLKIT_LOG" || fail "the question was not withdrawn"
assert_grab_held "after the box never came up"
sleep 1.2
xdotool key shift
saver_wait prompt 1 3
unlock_wait_line cardNotice 'did not come up on the screen' 2
assert_no_desktop notice-on-card
[ "$(saver_status active)" = 1 ] || fail "the saver ended without a password"
echo "system box attacks held; screenshots in $SHOTS"
