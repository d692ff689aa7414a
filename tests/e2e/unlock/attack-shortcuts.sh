#!/usr/bin/env bash
# Attack: the window's own shortcuts while locked, on two screens. The key that opens the card
# is followed at once (before the card's field can have the focus) by Shift+F11, F11,
# Ctrl+Super+F, Escape, Ctrl+Q, Ctrl+H and Ctrl+M; then a double click on the picture beside the
# card, and the same keys again with the field focused. Neither screen may show the desktop at
# any time, the kiosk keeps its screen and the cover its own, and the password still unlocks.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/unlock-rig.sh"
unlock_setup "$1" --two-screens
unlock_start_host
unlock_lock
saver_wait covers 1 3
assert_no_desktop locked
kiosk_rect="$(saver_client_rect "$(saver_main_window)")"

# The second screen is sampled every 10 ms throughout: it may never show the desktop.
"$X_CLIENT" sample 1792 384 "$DESKTOP" 1000 10 >"$RIG_DIR/second-screen.sample" &
sampler=$!

held() {
    [ "$(saver_status active)" = 1 ] || fail "$1: the saver ended"
    [ "$(saver_status covers)" = 1 ] || fail "$1: the cover left the second screen (covers=$(saver_status covers))"
    [ "$(saver_client_rect "$(saver_main_window)")" = "$kiosk_rect" ] ||
        fail "$1: the kiosk is now $(saver_client_rect "$(saver_main_window)"), not $kiosk_rect"
    assert_no_desktop "$2"
}

shortcuts=(shift+F11 F11 ctrl+super+f Escape ctrl+q ctrl+h ctrl+m)
# Within a few milliseconds of the key that opens the card.
xdotool key --delay 1 shift "${shortcuts[@]}"
saver_wait prompt 1 3
sleep 1.5
held "shortcuts right after the opening key" early-shortcuts

# A double click on the picture beside the card (the window's own full-screen toggle).
xdotool mousemove 200 200 click --repeat 2 --delay 80 1
sleep 1.5
held "a double click on the picture" double-click

# The same keys with the card's field focused.
saver_wait fieldFocus 1 3
xdotool key --delay 30 "${shortcuts[@]}"
sleep 1.5
held "shortcuts with the field focused" late-shortcuts
wait "$sampler"
echo "the second screen, sampled every 10 ms: $(cat "$RIG_DIR/second-screen.sample")"
grep -q 'shown=0 ' "$RIG_DIR/second-screen.sample" || fail "the second screen showed the desktop meanwhile"

saver_wait prompt 1 3
unlock_retype_password
saver_wait active 0 5
echo "no shortcut moved the lock; screenshots in $SHOTS"
