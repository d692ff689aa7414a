#!/usr/bin/env bash
# "Start Screen Saver Now" without a password, under Xvfb with openbox: the window goes full
# screen, the cursor is hidden, the picture moves at no more than 30 frames a second; a 2-point
# jitter does not end it, a key press after the 1.5 s grace does, and the window comes back at
# its old frame. Stopping twice shows the cursor once; a second start works the same.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/saver-rig.sh"
saver_setup "$1"

saver_host_start
sleep 1
before_rect="$(saver_client_rect "$WIN")"
before_hints="$(xprop -id "$WIN" _MOTIF_WM_HINTS)"
xdotool mousemove --window "$WIN" 300 300
sleep 0.3

kill -USR2 "$HOST_PID" # the tray's "Start Screen Saver Now"
saver_wait active 1 3
sleep 1
main="$(saver_main_window)"
xprop -id "$main" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN || fail "the window is not full screen"
[ "$(saver_client_rect "$main")" = "0 0 1280 720" ] || fail "full screen window is $(saver_client_rect "$main")"
[ "$(probe cursor-blank)" = blank ] || fail "the cursor is still shown"

# The picture moves, at the saver's rate (never above 30 frames a second). Measured once the
# view itself has taken the full-screen size: each resize on the way there draws at once, and
# on a busy machine the last of them can come after the window manager has placed the window.
saver_wait viewSize 1280x720 5
sleep 0.5
import -window root "$SHOTS/fullscreen-1.png"
f0="$(saver_status frames)" t0="$(saver_status t)"
sleep 6
f1="$(saver_status frames)" t1="$(saver_status t)"
import -window root "$SHOTS/fullscreen-2.png"
fps="$(python3 -c "print(round(($f1 - $f0) / ($t1 - $t0), 1))")"
echo "frames a second while the saver runs: $fps ($((f1 - f0)) frames in $(python3 -c "print(round($t1 - $t0, 3))") s)"
saver_check "$fps <= 31" || fail "the saver draws $fps frames a second, more than 30"
saver_check "$fps >= 4" || fail "the picture hardly moves ($fps frames a second)"
moved="$(compare -metric AE -fuzz 2% "$SHOTS/fullscreen-1.png" "$SHOTS/fullscreen-2.png" null: 2>&1 || true)"
saver_check "${moved%% *} > 1000" || fail "the picture did not move ($moved pixels differ)"
# The second shot comes more than 4 s after the last mouse move, when the controls that move
# showed have hidden again (the saver's own input never shows them).
lit="$(saver_lit "$SHOTS/fullscreen-2.png" 1280x40+0+0)"
saver_check "$lit < 0.02" || fail "the top of the screen is not the picture (menu bar or controls?): $lit"

# A jitter of 2 points (|dx| + |dy| = 2) after the grace: the saver goes on, also through the
# activity poll.
xdotool mousemove_relative -- 1 1
sleep 0.8
[ "$(saver_status active)" = 1 ] || fail "a 2-point jitter ended the saver"

# A key press ends it; the window returns at its old frame, minimised out of the way.
xdotool key a
saver_wait active 0 2
sleep 0.5
main="$(saver_main_window)"
xprop -id "$main" WM_STATE | grep -q Iconic || fail "the window was not put away after the saver"
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowmap "$main"
sleep 0.5
after_rect="$(saver_client_rect "$main")"
[ "$after_rect" = "$before_rect" ] || fail "the window came back at $after_rect, not $before_rect"
[ "$(xprop -id "$main" _MOTIF_WM_HINTS)" = "$before_hints" ] || fail "the window's frame changed"
xprop -id "$main" _NET_WM_STATE | grep -q FULLSCREEN && fail "the window is still full screen"
[ "$(probe cursor-blank)" = visible ] || fail "the cursor did not come back"
import -window root "$SHOTS/after.png"

# A second stop does nothing; a second start hides the cursor once and a key shows it again.
kill -USR1 "$HOST_PID"
sleep 0.3
[ "$(probe cursor-blank)" = visible ] || fail "a second stop hid the cursor"
kill -USR2 "$HOST_PID"
saver_wait active 1 3
sleep 1.8
[ "$(probe cursor-blank)" = blank ] || fail "the second start did not hide the cursor"
xdotool key b
saver_wait active 0 2
sleep 0.3
[ "$(probe cursor-blank)" = visible ] || fail "the cursor stayed hidden after the second run"
echo "full-screen saver checks passed; screenshots in $SHOTS"
