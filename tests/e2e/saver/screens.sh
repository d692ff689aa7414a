#!/usr/bin/env bash
# Two real screens: Xorg with the dummy video driver and two outputs, which Qt sees as two
# screens. The locked saver puts the kiosk on the main window's screen and a cover showing the
# picture on the other; a screen switched on while it runs gets its cover, one switched off
# loses it; without a password the full-screen window brings the covers with it.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/saver-rig.sh"
saver_setup "$1" --two-screens
rig_set_setting saverRequirePassword true

saver_host_start
sleep 1
kill -USR2 "$HOST_PID"
saver_wait kiosk 1 3
saver_wait covers 1 3
saver_wait coverViews 1 1
sleep 1.5
import -window root "$SHOTS/two-screens.png"
kiosk="$(saver_main_window)"
[ "$(saver_client_rect "$kiosk")" = "0 0 1280 800" ] || fail "the kiosk is $(saver_client_rect "$kiosk"), not screen 0"
cover="$(xdotool search --name '^Orbo Visualizer Cover$' | tail -n 1)"
[ -n "$cover" ] || fail "no cover window"
[ "$(saver_client_rect "$cover")" = "1280 0 1024 768" ] || fail "the cover is $(saver_client_rect "$cover")"
xwininfo -id "$cover" | grep -q "Override Redirect State: yes" || fail "the cover is left to the window manager"
lit="$(saver_lit "$SHOTS/two-screens.png" 1024x768+1280+0)"
echo "picture on the cover: $lit of its pixels lit"
saver_check "$lit > 0.002" || fail "the cover shows no picture ($lit)"
f0="$(saver_status coverFrames)"
sleep 1
saver_check "$(saver_status coverFrames) > $f0" || fail "the cover's picture does not move"

# A third screen appears while the kiosk runs, and goes again.
saver_add_output DUMMY2 800x600 DUMMY1
saver_wait covers 2 5
sleep 1
import -window root "$SHOTS/three-screens.png"
lit="$(saver_lit "$SHOTS/three-screens.png" 800x600+2304+0)"
saver_check "$lit > 0.002" || fail "the new screen shows no picture ($lit)"
xrandr --output DUMMY2 --off
saver_wait covers 1 5

kill -USR1 "$HOST_PID"
saver_wait active 0 2
saver_wait covers 0 2
[ -z "$(xdotool search --onlyvisible --name '^Orbo Visualizer Cover$' || true)" ] || fail "a cover stayed"

# Without a password: native full screen on screen 0, a cover on screen 1.
kill "$HOST_PID"
wait "$HOST_PID" 2>/dev/null || true
rig_set_setting saverRequirePassword false
saver_host_start
sleep 1
kill -USR2 "$HOST_PID"
saver_wait active 1 3
saver_wait covers 1 3
sleep 1
main="$(saver_main_window)"
xprop -id "$main" _NET_WM_STATE | grep -q FULLSCREEN || fail "the window is not full screen"
[ "$(saver_client_rect "$main")" = "0 0 1280 800" ] || fail "full screen on $(saver_client_rect "$main")"
import -window root "$SHOTS/two-screens-fullscreen.png"
sleep 0.5
xdotool key a
saver_wait active 0 2
saver_wait covers 0 2
echo "two-screen checks passed; screenshots in $SHOTS"
