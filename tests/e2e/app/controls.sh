#!/usr/bin/env bash
# The on-screen controls of OrboDisplay in a real X server, against a real PulseAudio server
# with three null sinks: a mouse movement shows the buttons; "Mirrored bars" picked from the
# style menu draws bars; "Speakers B" picked under "Play through" carries the input's tone;
# the controls are gone 4 s after the last movement, but stay while the pointer rests on the
# settings panel. The program says at debug level where its controls are on screen, so the
# clicks land on them whatever the fonts. Screenshots are read back.
set -euo pipefail
build="$1"
source "$ORBO_RIG"
rig_begin
rig_start_pulse
rig_null_sink orbo_stereo "Orbo Stereo"
rig_null_sink speakers_a "Speakers A"
rig_null_sink speakers_b "Speakers B"
rig_start_xvfb 1920x1080
rig_shots
log="$RIG_DIR/app.log"
rig_show_on_fail "$log" 40

# Broadband sound, so every band of the bars moves.
sox -n -r 48000 -c 2 "$RIG_DIR/noise.wav" synth 60 pinknoise gain -10 2>/dev/null
paplay --device=orbo_stereo "$RIG_DIR/noise.wav" &
player=$!
RIG_PIDS+=("$player")

QT_LOGGING_RULES="orbo.controls.debug=true" "$build/app/OrboDisplay" >"$log" 2>&1 &
RIG_PIDS+=("$!")
rig_wait_window
eval "$(xdotool getwindowgeometry --shell "$WIN")" # X, Y, WIDTH, HEIGHT
sleep 1

shoot() { import -window root "$1"; }
# The centre "x y" of the last place the log gives for a thing ("button Display: Ribbon").
centre_of() {
    local line
    line="$(grep -F "$1 at QRect(" "$log" | tail -n 1 || true)"
    [ -n "$line" ] || return 1
    echo "$line" | sed -E 's/.*QRect\(([-0-9]+),([-0-9]+) ([0-9]+)x([0-9]+)\).*/\1 \2 \3 \4/' |
        awk '{ print int($1 + $3 / 2), int($2 + $4 / 2) }'
}
rect_of() {
    grep -F "$1 at QRect(" "$log" | tail -n 1 |
        sed -E 's/.*QRect\(([-0-9]+),([-0-9]+) ([0-9]+)x([0-9]+)\).*/\3x\4+\1+\2/'
}
wait_for_log() { rig_wait_for 5 grep -qF "$1" "$log" || fail "the log never said: $1"; }
click_at() {
    xdotool mousemove "$1" "$2"
    sleep 0.15
    xdotool click 1
}
# Fraction of the area's pixels within 12 % of the lit button's violet.
violet_in() { convert "$1" -crop "$2" +repage -fuzz 12% -fill white -opaque 'rgb(125,77,255)' \
    -fill black +opaque white -colorspace gray -format '%[fx:mean]' info:; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 > b + 0) }'; }
# Sleeps until the given time in milliseconds (now_ms), if it is still ahead.
wait_until() {
    local left=$(($1 - $(now_ms)))
    [ "$left" -le 0 ] || sleep "$(awk -v ms="$left" 'BEGIN { printf "%.3f", ms / 1000 }')"
}

# 1. Nothing shows before the mouse moves; one movement brings the buttons.
shoot "$SHOTS/before.png"
grep -qF "button Settings: shown at" "$log" && fail "controls shown before any mouse movement"
xdotool mousemove $((X + WIDTH - 300)) $((Y + HEIGHT / 2))
sleep 0.05
xdotool mousemove $((X + WIDTH - 290)) $((Y + HEIGHT / 2 + 5))
wait_for_log "button Settings: shown at"
sleep 0.3
shoot "$SHOTS/shown.png"
settings_rect="$(rect_of "button Settings: shown")"
lit="$(violet_in "$SHOTS/shown.png" "$settings_rect")"
above "$lit" 0.4 || fail "the lit Settings button is not on screen ($lit violet)"
lit_before="$(violet_in "$SHOTS/before.png" "$settings_rect")"
above 0.05 "$lit_before" || fail "the Settings button was on screen before the movement ($lit_before)"
echo "buttons appear on a mouse movement ($lit violet where the Settings button is)"

# 2. The style menu: "Mirrored bars" draws bars.
read -r mx my < <(centre_of "button Display: Ribbon") || fail "no style menu button"
click_at "$mx" "$my"
wait_for_log "menu item Mirrored bars at"
sleep 0.3
shoot "$SHOTS/menu.png"
read -r bx by < <(centre_of "menu item Mirrored bars")
click_at "$bx" "$by"
wait_for_log "button Display: Mirrored bars at"
grep -q '^knobWaveStyle=bars' "$RIG_SETTINGS" || fail "the style was not stored"
sleep 0.5
shoot "$SHOTS/bars.png"
# Bars: along a line a little above the middle of the picture, right of the panel, the
# brightness jumps at both edges of every bar; the ribbon's smooth body has only a few jumps.
row=$((Y + 25 + (HEIGHT - 25) / 2 - 30))
runs="$(convert "$SHOTS/bars.png" -crop "$((WIDTH - 420))x1+$((X + 400))+$row" +repage -colorspace gray \
    -depth 8 txt:- | awk -F'[(,)]' 'NR > 1 { g = $3; if (NR > 2) { e = (g - last > 25 || last - g > 25)
        if (e && !inedge) n++; inedge = e } last = g } END { print n + 0 }')"
[ "$runs" -ge 16 ] || fail "no bars on screen after picking Mirrored bars ($runs edges on the line)"
echo "Mirrored bars picked from the menu: $runs bar edges on one line"

# 3. Play through "Speakers B": a tone played into the input arrives on its monitor only.
kill "$player" 2>/dev/null || true
sox -n -r 48000 -c 2 -b 16 -e signed -t raw - synth 60 sine 1000 gain -6 2>/dev/null |
    pacat --device=orbo_stereo --rate=48000 --channels=2 --format=s16le --latency-msec=20 2>/dev/null &
RIG_PIDS+=("$!")
read -r px py < <(centre_of "pop-up Play through") || fail "no Play through pop-up"
click_at "$px" "$py"
wait_for_log "pop-up Play through item Speakers B at"
sleep 0.3
shoot "$SHOTS/play-through.png"
grep -qF "pop-up Play through item Speakers A at" "$log" || fail "Speakers A is not offered"
read -r sx sy < <(centre_of "pop-up Play through item Speakers B")
click_at "$sx" "$sy"
rig_wait_for 3 grep -q '^outputDeviceName=Speakers B' "$RIG_SETTINGS" || fail "Speakers B was not chosen"
# Move away from the panel, so the plain 4 s rule applies from here.
xdotool mousemove $((X + WIDTH - 300)) $((Y + HEIGHT - 120))
last_move=$(now_ms)
sleep 1
record() {
    timeout 2 parec --device="$1" --rate=48000 --channels=1 --format=s16le 2>/dev/null >"$RIG_DIR/$1.raw" || true
    sox -t raw -r 48000 -e signed -b 16 -c 1 "$RIG_DIR/$1.raw" -n stat 2>&1
}
stat_b="$(record speakers_b.monitor)"
rms_b="$(echo "$stat_b" | awk '/RMS +amplitude/ { print $3 }')"
freq_b="$(echo "$stat_b" | awk '/Rough +frequency/ { print $3 }')"
rms_a="$(record speakers_a.monitor | awk '/RMS +amplitude/ { print $3 }')"
above "$rms_b" 0.05 || fail "no tone on Speakers B (RMS $rms_b)"
above "$freq_b" 900 && above 1100 "$freq_b" || fail "Speakers B carries $freq_b Hz, not the 1000 Hz tone"
above 0.001 "$rms_a" || fail "Speakers A carries sound too (RMS $rms_a)"
echo "play-through: Speakers B carries the tone (RMS $rms_b, $freq_b Hz), Speakers A is silent ($rms_a)"

# 4. 4 s after the last movement the controls are gone (fading for 0.2 s, and some room for a
# busy machine).
wait_until $((last_move + 5000))
shoot "$SHOTS/hidden.png"
settings_rect="$(rect_of "button Settings: shown")" # where it is now, with the bars' buttons
lit="$(violet_in "$SHOTS/hidden.png" "$settings_rect")"
above 0.05 "$lit" || fail "the controls are still on screen 5 s after the last movement ($lit violet)"
echo "the controls are gone 5 s after the last movement"

# 5. Resting on the settings panel keeps them up to 12 s after the last movement.
read -r ix iy < <(centre_of "pop-up Input") || fail "no Input pop-up"
xdotool mousemove $((ix - 150)) $((iy + 40)) # on the panel, beside the pop-ups
sleep 0.1
xdotool mousemove $((ix - 148)) $((iy + 42))
rest=$(now_ms)
wait_until $((rest + 7000))
shoot "$SHOTS/resting.png"
lit="$(violet_in "$SHOTS/resting.png" "$settings_rect")"
above "$lit" 0.4 || fail "the controls left 7 s after the last movement although the pointer rests on the panel"
wait_until $((rest + 14700))
shoot "$SHOTS/rest-over.png"
lit="$(violet_in "$SHOTS/rest-over.png" "$settings_rect")"
above 0.05 "$lit" || fail "the controls stayed beyond 12 s of rest on the panel ($lit violet)"
echo "resting on the panel: shown after 7 s, gone after 14.7 s"
echo "controls checks passed; screenshots in $SHOTS"
