#!/usr/bin/env bash
# The "Screen" choice on two real screens (Xorg with the dummy driver): with DUMMY1 chosen by
# name, full screen (the window's f key) and the screen saver show the picture on DUMMY1 while
# the window sits on DUMMY0, and leaving full screen puts the window back. The choice follows
# the name when the screens swap places and the primary changes; while DUMMY1 is switched off
# full screen falls back to the window's screen, and it goes to DUMMY1 again once it is back.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/saver-rig.sh"
saver_setup "$1" --two-screens
rig_set_setting pictureScreen DUMMY1
# No covers: the screen that is not chosen shows the (black) desktop, not the picture.
rig_set_setting saverAllScreens false

# "X Y W H" of an output as RandR has it now.
output_rect() {
    xrandr --query | sed -n "s/^$1 connected \(primary \)\?\([0-9]*\)x\([0-9]*\)+\([0-9]*\)+\([0-9]*\).*/\4 \5 \2 \3/p"
}
main_rect_is() { [ "$(saver_client_rect "$(saver_main_window)")" = "$1" ]; }
full_screen() { xprop -id "$(saver_main_window)" _NET_WM_STATE 2>/dev/null | grep -q FULLSCREEN; }
windowed() { ! full_screen; }
# key KEY: pressed in the main window.
key() {
    xdotool windowactivate --sync "$(saver_main_window)" >/dev/null 2>&1 || true
    xdotool key --clearmodifiers "$1"
}
# lit_on SHOT OUTPUT: the fraction of OUTPUT's pixels in SHOT that show a picture.
lit_on() {
    read -r x y w h <<<"$(output_rect "$2")"
    saver_lit "$1" "${w}x${h}+${x}+${y}"
}
# full_screen_on OUTPUT SHOT [OTHER]: f, then the window fills OUTPUT and its picture shows
# there, and not on OTHER.
full_screen_on() {
    local want
    want="$(output_rect "$1")"
    key f
    rig_wait_for 10 full_screen || fail "f did not make the window full screen"
    rig_wait_for 10 main_rect_is "$want" ||
        fail "full screen on $(saver_client_rect "$(saver_main_window)"), not $1 ($want)"
    sleep 1
    import -window root "$SHOTS/$2"
    lit="$(lit_on "$SHOTS/$2" "$1")"
    saver_check "$lit > 0.002" || fail "no picture on $1 ($lit of its pixels lit, $2)"
    echo "full screen on $1 ($want), $lit of its pixels lit: $2"
    if [ -n "${3:-}" ]; then
        other="$(lit_on "$SHOTS/$2" "$3")"
        saver_check "$other < 0.0005" || fail "the picture shows on $3 too ($other of its pixels lit, $2)"
    fi
}
# leave_full_screen: f again; the window is back at RECT.
leave_full_screen() {
    key f
    rig_wait_for 10 windowed || fail "f did not leave full screen"
    rig_wait_for 10 main_rect_is "$1" ||
        fail "after full screen the window is at $(saver_client_rect "$(saver_main_window)"), not $1"
}
# put_window_on OUTPUT: the window moved (not full screen) to the middle of OUTPUT.
put_window_on() {
    read -r x y w h <<<"$(output_rect "$1")"
    xdotool windowmove --sync "$(saver_main_window)" $((x + 40)) $((y + 40))
    rig_wait_for 5 window_on "$1" || fail "the window did not move onto $1"
}
# round_trip OUTPUT SHOT [OTHER]: from DUMMY0, full screen on OUTPUT (none on OTHER), then the
# window back where it was.
round_trip() {
    put_window_on DUMMY0
    local home
    home="$(saver_client_rect "$(saver_main_window)")"
    full_screen_on "$@"
    leave_full_screen "$home"
    echo "back on DUMMY0 at $home after full screen"
}
window_on() {
    read -r x y w h <<<"$(output_rect "$1")"
    read -r wx wy _ _ <<<"$(saver_client_rect "$(saver_main_window)")"
    [ "$wx" -ge "$x" ] && [ "$wx" -lt $((x + w)) ] && [ "$wy" -ge "$y" ] && [ "$wy" -lt $((y + h)) ]
}

saver_host_start
sleep 1
round_trip DUMMY1 choice-fullscreen.png DUMMY0

# The screen saver (no password) shows the picture on the chosen screen too.
kill -USR2 "$HOST_PID"
saver_wait active 1 3
rig_wait_for 10 main_rect_is "$(output_rect DUMMY1)" ||
    fail "the saver's picture is on $(saver_client_rect "$(saver_main_window)"), not DUMMY1"
sleep 1
import -window root "$SHOTS/choice-saver.png"
saver_check "$(lit_on "$SHOTS/choice-saver.png" DUMMY1) > 0.002" || fail "the saver shows no picture on DUMMY1"
echo "the screen saver shows the picture on DUMMY1: choice-saver.png"
kill -USR1 "$HOST_PID"
saver_wait active 0 3
rig_wait_for 10 windowed || fail "the window stayed full screen after the saver"
xdotool windowmap --sync "$(saver_main_window)" >/dev/null 2>&1 || true
xdotool windowactivate --sync "$(saver_main_window)" >/dev/null 2>&1 || true

# The screens swap places and DUMMY1 becomes the primary (first in Qt's list): the name holds.
xrandr --output DUMMY1 --pos 0x0 --primary --output DUMMY0 --pos 1024x0
rig_wait_for 5 test "$(output_rect DUMMY0 | cut -d' ' -f1)" = 1024 || fail "xrandr did not swap the screens"
sleep 1
round_trip DUMMY1 choice-swapped.png DUMMY0

# DUMMY1 switched off: full screen where the window is; switched on again: DUMMY1 again.
xrandr --output DUMMY1 --off
rig_wait_for 5 test -z "$(output_rect DUMMY1)" || fail "DUMMY1 is still on"
sleep 1
round_trip DUMMY0 choice-unplugged.png
grep -q '^pictureScreen=DUMMY1$' "$RIG_SETTINGS" || fail "the choice was lost while DUMMY1 was off"
saver_add_output DUMMY1 1024x768 DUMMY0
sleep 1
round_trip DUMMY1 choice-back.png DUMMY0
echo "the screen choice follows its name; screenshots in $SHOTS"
