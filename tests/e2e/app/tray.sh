#!/usr/bin/env bash
# The tray icon in a real tray host (trayer, an XEMBED system tray) under Xvfb: "Hide Orbo
# Visualizer" (Ctrl+H) hides the window and leaves the icon in the tray; a second launch brings
# the window back, and the icon is still there. The tray is read back from screenshots against
# one of the empty tray.
set -euo pipefail
build="$1"
source "$ORBO_RIG"
rig_begin
rig_start_pulse
rig_start_xvfb 1280x720
rig_shots
app="$build/app/OrboDisplay"
log="$RIG_DIR/app.log"
rig_show_on_fail "$log" 30

trayer --edge top --align right --widthtype pixel --width 96 --height 32 --transparent false \
    --tint 0x000000 --SetDockType false >"$RIG_DIR/trayer.log" 2>&1 &
RIG_PIDS+=("$!")
tray_up() { xdotool search --name '^panel$' >/dev/null 2>&1; }
rig_wait_for 10 tray_up || fail "the tray host did not start: $(cat "$RIG_DIR/trayer.log")"
tray_area="96x32+1184+0"
tray_shot() { import -window root -crop "$tray_area" +repage "$SHOTS/$1.png"; }
sleep 0.5
tray_shot tray-empty
# Pixels of the tray that differ from the empty tray: the icon is some hundreds.
icon_pixels() {
    tray_shot "$1"
    compare -metric AE -fuzz 5% "$SHOTS/tray-empty.png" "$SHOTS/$1.png" null: 2>&1 || true
}
icon_shown() { [ "$(icon_pixels "$1")" -gt 50 ]; }
main_window_hidden() { ! xwininfo -id "$MAIN" 2>/dev/null | grep -q "Map State: IsViewable"; }

"$app" >"$log" 2>&1 &
APP_PID=$!
RIG_PIDS+=("$APP_PID")
rig_wait_window 20
MAIN="$WIN"
rig_wait_for 10 icon_shown tray-with-window || fail "no icon in the tray ($(icon_pixels tray-with-window) pixels)"
echo "the icon is in the tray: $(icon_pixels tray-with-window) pixels differ from the empty tray"

sleep 1 # the window takes its keys once it is up
hide_with_ctrl_h() {
    xdotool windowfocus --sync "$MAIN" key ctrl+h
    rig_wait_for 3 main_window_hidden
}
rig_wait_for 10 hide_with_ctrl_h || fail "Ctrl+H did not hide the window"
sleep 1 # a tray icon taken away goes at once; give it the time anyway
icon_shown tray-after-hide || fail "Ctrl+H took the icon out of the tray ($(icon_pixels tray-after-hide) pixels)"
import -window root "$SHOTS/screen-after-hide.png"
echo "after Ctrl+H the window is hidden and the icon stays: $(icon_pixels tray-after-hide) pixels"

timeout 20 "$app" >"$RIG_DIR/second.log" 2>&1 || fail "the second launch failed or hung ($?)"
rig_wait_for 5 rig_window_shown || fail "the second launch did not bring the window back"
icon_shown tray-after-show || fail "the icon is gone after the window came back"
kill -0 "$APP_PID" || fail "the first instance is gone"
echo "a second launch shows the window; the icon is still in the tray"
echo "screenshots in $SHOTS"
