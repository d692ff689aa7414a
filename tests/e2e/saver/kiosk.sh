#!/usr/bin/env bash
# The locked kiosk ("Require password to exit" on), under Xvfb with openbox: it covers the
# screen above everything, holds the keyboard (a second client's XGrabKeyboard fails), Alt+Tab
# and Ctrl+Q do nothing, a window that another client raises over it ends up below it again
# within 0.5 s, and when the saver ends the window gets back its frame, flags and level.
# SIGUSR1 to the test host ends the saver here; the unlock itself is checked in tests/e2e/unlock.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/saver-rig.sh"
saver_setup "$1"
rig_set_setting saverRequirePassword true

saver_host_start
sleep 1
before_rect="$(saver_client_rect "$WIN")"
before_hints="$(xprop -id "$WIN" _MOTIF_WM_HINTS)"
before_state="$(xprop -id "$WIN" _NET_WM_STATE)"
[ "$(probe grab-keyboard)" = grabbed ] || fail "the keyboard is held before the saver runs"

kill -USR2 "$HOST_PID"
saver_wait kiosk 1 3
saver_wait keyboard 1 3
sleep 0.5
kiosk="$(saver_main_window)"
[ "$(saver_client_rect "$kiosk")" = "0 0 1280 720" ] || fail "the kiosk is $(saver_client_rect "$kiosk")"
xwininfo -id "$kiosk" | grep -q "Override Redirect State: yes" || fail "the kiosk is left to the window manager"
[ "$(xprop -id "$kiosk" _MOTIF_WM_HINTS | awk -F', ' '{print $3}')" = "0x0" ] || fail "the kiosk has a frame"
[ "$(probe grab-keyboard)" = refused ] || fail "a second client could grab the keyboard"
[ "$(probe cursor-blank)" = blank ] || fail "the cursor is shown over the kiosk"
import -window root "$SHOTS/kiosk.png"

# Switching and quitting do nothing; input only asks for an unlock, which keeps it locked.
sleep 1.5
xdotool key alt+Tab
xdotool key ctrl+q
xdotool click 1
sleep 0.5
kill -0 "$HOST_PID" 2>/dev/null || fail "Ctrl+Q quit the application"
[ "$(saver_status active)" = 1 ] || fail "input ended the locked saver"
[ "$(saver_status kiosk)" = 1 ] || fail "input left the kiosk"

# A window that raises itself above everything (override-redirect, as notifications are)
# ends up below the kiosk again.
worst=0
for i in 1 2 3; do
    latency="$(probe raise-over 2000)" || fail "a raised window stayed above the kiosk for 2 s"
    echo "raised window under the kiosk again after $latency ms"
    [ "$latency" -gt "$worst" ] && worst="$latency"
done
[ "$worst" -le 500 ] || fail "the kiosk took $worst ms to come back on top"
sleep 0.3
import -window root "$SHOTS/after-raise.png"
white="$(convert "$SHOTS/after-raise.png" -fuzz 5% -fill black +opaque white -fill white -opaque white \
    -colorspace gray -format '%[fx:mean]' info:)"
saver_check "$white < 0.05" || fail "the raised window is still visible ($white white)"

# The end of the saver gives everything back.
kill -USR1 "$HOST_PID"
saver_wait active 0 2
saver_wait keyboard 0 2
sleep 0.5
[ "$(probe grab-keyboard)" = grabbed ] || fail "the keyboard is still held after the saver"
main="$(saver_main_window)"
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowmap "$main"
sleep 0.5
xwininfo -id "$main" | grep -q "Override Redirect State: no" || fail "the window still bypasses the manager"
[ "$(saver_client_rect "$main")" = "$before_rect" ] || fail "frame $(saver_client_rect "$main"), not $before_rect"
[ "$(xprop -id "$main" _MOTIF_WM_HINTS)" = "$before_hints" ] || fail "the window's frame flags changed"
[ "$(xprop -id "$main" _NET_WM_STATE)" = "$before_state" ] || fail "the window's state is $(xprop -id "$main" _NET_WM_STATE)"
import -window root "$SHOTS/restored.png"
echo "kiosk checks passed (worst raise latency $worst ms); screenshots in $SHOTS"
