#!/usr/bin/env bash
# OrboDisplay in a real X server with a real PulseAudio server: the window, the moving ribbon
# fed by a tone played into "Orbo Stereo", and the "off" picture. Screenshots are read back.
set -euo pipefail
build="$1"
source "$ORBO_RIG"
rig_begin
rig_start_pulse
rig_null_sink orbo_stereo "Orbo Stereo"
rig_start_xvfb 1920x1080
rig_shots
rig_show_on_fail "$RIG_DIR/app.log"

# Music-like sound: two notes that swell and fade, 30 s long.
sox -n -r 48000 -c 2 "$RIG_DIR/music.wav" synth 30 sine 220 sine 330 tremolo 3 60 gain -6 2>/dev/null
paplay --device=orbo_stereo "$RIG_DIR/music.wav" &
RIG_PIDS+=("$!")

start_app() {
    "$build/app/OrboDisplay" >"$RIG_DIR/app.log" 2>&1 &
    APP_PID=$!
    RIG_PIDS+=("$APP_PID")
    rig_wait_window
}
stop_app() {
    kill "$APP_PID" 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
}
# Fraction of the window's picture area (below the menu bar) that is not the background.
lit_fraction() {
    convert "$1" -crop "$2" +repage -fuzz 3% -fill black -opaque 'rgb(20,22,26)' \
        -fill white +opaque black -colorspace gray -format '%[fx:mean]' info:
}
shoot() { import -window root "$1"; }

start_app
# The picture is 1100 × 620; the window is as much taller as its menu bar.
eval "$(xdotool getwindowgeometry --shell "$WIN")"
[ "$WIDTH" = 1100 ] && [ "$HEIGHT" -gt 630 ] && [ "$HEIGHT" -lt 660 ] ||
    fail "window is ${WIDTH}x$HEIGHT, not 1100 × (620 + a menu bar)"
picture="1100x560+$X+$((Y + 60))"

sleep 3
shoot "$SHOTS/ribbon-1.png"
sleep 1
shoot "$SHOTS/ribbon-2.png"
lit="$(lit_fraction "$SHOTS/ribbon-1.png" "$picture")"
python3 -c "import sys; sys.exit(0 if $lit > 0.02 else 1)" || fail "ribbon covers only $lit of the picture"
diff_pixels="$(compare -metric AE "$SHOTS/ribbon-1.png" "$SHOTS/ribbon-2.png" null: 2>&1 || true)"
python3 -c "import sys; sys.exit(0 if float('${diff_pixels%% *}') > 1000 else 1)" ||
    fail "the picture did not move ($diff_pixels pixels differ)"
stop_app

# The "off" style: background and the centred text only.
rig_set_setting knobWaveStyle off
start_app
eval "$(xdotool getwindowgeometry --shell "$WIN")"
sleep 1
shoot "$SHOTS/off.png"
# The text sits in the middle of the picture area; the rest, where the ribbon's line would
# run, is plain background.
mid=$((Y + 25 + (620 - 25) / 2))
text_lit="$(lit_fraction "$SHOTS/off.png" "300x30+$((X + 400))+$((mid - 15))")"
left_lit="$(lit_fraction "$SHOTS/off.png" "300x60+$((X + 40))+$((mid - 30))")"
python3 -c "import sys; sys.exit(0 if $text_lit > 0.01 else 1)" || fail "no text in the centre ($text_lit)"
python3 -c "import sys; sys.exit(0 if $left_lit < 0.001 else 1)" || fail "off shows a picture ($left_lit)"
stop_app
echo "window checks passed; screenshots in $SHOTS"
