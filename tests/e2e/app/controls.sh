#!/usr/bin/env bash
# The on-screen controls of OrboDisplay in a real X server with a window manager, against a
# real PulseAudio server with three null sinks: a mouse movement shows the buttons; "Mirrored
# bars" picked from the style menu draws bars; "Speakers B" picked under "Play through"
# carries the input's tone; the controls are gone 4 s after the last movement, but stay while
# the pointer rests on the settings panel; the click that brings them back does not reach the
# button under the pointer; the wheel and an open menu keep them up; at 760 px, at the
# smallest window and full screen every button is on screen, off the panel and clickable. The
# program says at debug level where its controls are on screen, so the clicks land on them
# whatever the fonts, and when they show and leave ("controls shown", "controls hidden"), so
# the checks wait on that rather than on the clock. Screenshots are read back and kept in
# SHOTS (controls-*.png for the sizes and uses).
set -euo pipefail
build="$1"
source "$ORBO_RIG"
rig_begin
rig_start_pulse
rig_null_sink orbo_stereo "Orbo Stereo"
rig_null_sink speakers_a "Speakers A"
rig_null_sink speakers_b "Speakers B"
rig_start_xvfb 1920x1080
rig_start_openbox
rig_shots
log="$RIG_DIR/app.log"
rig_show_on_fail "$log" 40

# Broadband sound, so every band of the bars moves.
sox -n -r 48000 -c 2 "$RIG_DIR/noise.wav" synth 60 pinknoise gain -10 2>/dev/null
paplay --device=orbo_stereo "$RIG_DIR/noise.wav" &
player=$!
RIG_PIDS+=("$player")

# Each line of the log carries its time, to the millisecond, on the clock of now_ms.
QT_MESSAGE_PATTERN='%{time yyyy-MM-dd hh:mm:ss.zzz} %{category}: %{message}' \
    QT_LOGGING_RULES="orbo.controls.debug=true" "$build/app/OrboDisplay" >"$log" 2>&1 &
RIG_PIDS+=("$!")
rig_wait_window
eval "$(xdotool getwindowgeometry --shell "$WIN")" # X, Y, WIDTH, HEIGHT
rig_wait_for 10 grep -qF "drawing with the" "$log" || fail "the window never drew its picture"

shoot() { import -window root "$1"; }
setting_is() { grep -q "^$1=$2\$" "$RIG_SETTINGS"; }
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
# The log from a mark (mark=$(log_mark)) on: whether it says something, or waiting until it does.
log_mark() { wc -l <"$log"; }
said_since() { tail -n +$(($1 + 1)) "$log" | grep -qF "$2"; }
wait_said_since() { # MARK TEXT SECONDS
    local deadline=$(($(now_ms) + $3 * 1000))
    until said_since "$1" "$2"; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.02
    done
}
logged_at() { # MARK TEXT: the time (as now_ms) of the first line since MARK that says TEXT
    date -d "$(tail -n +$(($1 + 1)) "$log" | grep -F "$2" | head -n 1 | cut -d' ' -f1-2)" +%s%3N
}
click_at() {
    xdotool mousemove "$1" "$2"
    sleep 0.15
    xdotool click 1
}
# Fraction of the area's pixels within 12 % of the lit button's violet.
violet_in() { convert "$1" -crop "$2" +repage -fuzz 12% -fill white -opaque 'rgb(125,77,255)' \
    -fill black +opaque white -colorspace gray -format '%[fx:mean]' info:; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 > b + 0) }'; }
# Screenshots into FILE until the lit button shows in RECT (lit) or does not (unlit); a busy
# machine may take a few frames to draw a change.
lit_on_screen() { shoot "$1" && above "$(violet_in "$1" "$2")" 0.4; }
unlit_on_screen() { shoot "$1" && above 0.05 "$(violet_in "$1" "$2")"; }
wait_shot() { rig_wait_for 8 "$1_on_screen" "$2" "$3"; } # lit|unlit FILE RECT

# 1. Nothing shows before the mouse moves; one movement brings the buttons.
shoot "$SHOTS/before.png"
grep -qF "button Settings: shown at" "$log" && fail "controls shown before any mouse movement"
xdotool mousemove $((X + WIDTH - 300)) $((Y + HEIGHT / 2))
sleep 0.05
xdotool mousemove $((X + WIDTH - 290)) $((Y + HEIGHT / 2 + 5))
wait_for_log "button Settings: shown at"
settings_rect="$(rect_of "button Settings: shown")"
wait_shot lit "$SHOTS/shown.png" "$settings_rect" || fail "the lit Settings button is not on screen"
lit_before="$(violet_in "$SHOTS/before.png" "$settings_rect")"
above 0.05 "$lit_before" || fail "the Settings button was on screen before the movement ($lit_before)"
echo "buttons appear on a mouse movement"

# 2. The style menu: "Mirrored bars" draws bars.
read -r mx my < <(centre_of "button Display: Ribbon") || fail "no style menu button"
click_at "$mx" "$my"
wait_for_log "menu item Mirrored bars at"
shoot "$SHOTS/menu.png"
read -r bx by < <(centre_of "menu item Mirrored bars")
click_at "$bx" "$by"
wait_for_log "button Display: Mirrored bars at"
rig_wait_for 3 setting_is knobWaveStyle bars || fail "the style was not stored"
# Bars: along a line a little above the middle of the picture, right of the panel, the
# brightness jumps at both edges of every bar; the ribbon's smooth body has only a few jumps.
row=$((Y + 25 + (HEIGHT - 25) / 2 - 30))
bar_edges() {
    convert "$1" -crop "$((WIDTH - 420))x1+$((X + 400))+$row" +repage -colorspace gray -depth 8 txt:- |
        awk -F'[(,)]' 'NR > 1 { g = $3; if (NR > 2) { e = (g - last > 25 || last - g > 25)
            if (e && !inedge) n++; inedge = e } last = g } END { print n + 0 }'
}
bars_on_screen() { shoot "$SHOTS/bars.png" && [ "$(bar_edges "$SHOTS/bars.png")" -ge 16 ]; }
rig_wait_for 10 bars_on_screen || fail "no bars on screen after picking Mirrored bars ($(bar_edges "$SHOTS/bars.png") edges on the line)"
echo "Mirrored bars picked from the menu: $(bar_edges "$SHOTS/bars.png") bar edges on one line"

# 3. Play through "Speakers B": a tone played into the input arrives on its monitor only.
kill "$player" 2>/dev/null || true
sox -n -r 48000 -c 2 -b 16 -e signed -t raw - synth 120 sine 1000 gain -6 2>/dev/null |
    pacat --device=orbo_stereo --rate=48000 --channels=2 --format=s16le --latency-msec=20 2>/dev/null &
RIG_PIDS+=("$!")
read -r px py < <(centre_of "pop-up Play through") || fail "no Play through pop-up"
click_at "$px" "$py"
wait_for_log "pop-up Play through item Speakers B at"
shoot "$SHOTS/play-through.png"
grep -qF "pop-up Play through item Speakers A at" "$log" || fail "Speakers A is not offered"
read -r sx sy < <(centre_of "pop-up Play through item Speakers B")
click_at "$sx" "$sy"
rig_wait_for 3 grep -q '^outputDeviceName=Speakers B' "$RIG_SETTINGS" || fail "Speakers B was not chosen"
# Move away from the panel, so the plain 4 s rule applies from here.
mark=$(log_mark)
last_move=$(now_ms) # taken before the movement, so the program's clock starts no sooner
xdotool mousemove $((X + WIDTH - 300)) $((Y + HEIGHT - 120))
sleep 1
record() { # one second of the source, however long a busy server takes to start it
    { timeout 15 parec --device="$1" --rate=48000 --channels=1 --format=s16le 2>/dev/null || true; } |
        head -c 96000 >"$RIG_DIR/$1.raw"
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

# 4. 4 s after the last movement the controls leave (not sooner; a busy machine may be late).
wait_said_since "$mark" "controls hidden" 15 || fail "the controls stayed 15 s after the last movement"
after=$(($(logged_at "$mark" "controls hidden") - last_move))
[ "$after" -ge 4000 ] && [ "$after" -le 8000 ] || fail "the controls left $after ms after the last movement, not 4 s"
settings_rect="$(rect_of "button Settings: shown")" # where it is now, with the bars' buttons
wait_shot unlit "$SHOTS/hidden.png" "$settings_rect" || fail "the controls are still on screen"
echo "the controls left $after ms after the last movement"

# 5. Resting on the settings panel keeps them up to 12 s after the last movement, then they
# leave although the pointer is still there.
read -r ix iy < <(centre_of "pop-up Input") || fail "no Input pop-up"
mark=$(log_mark)
xdotool mousemove $((ix - 150)) $((iy + 40)) # on the panel, beside the pop-ups
sleep 0.1
rest=$(now_ms)
xdotool mousemove $((ix - 148)) $((iy + 42))
sleep 6
shoot "$SHOTS/resting.png"
wait_said_since "$mark" "controls hidden" 25 || fail "the controls stayed 25 s after the last movement on the panel"
after=$(($(logged_at "$mark" "controls hidden") - rest))
[ "$after" -ge 12000 ] && [ "$after" -le 18000 ] ||
    fail "the controls left $after ms after the last movement on the panel, not 12 s"
wait_shot unlit "$SHOTS/rest-over.png" "$settings_rect" || fail "the controls are still on screen"
echo "resting on the panel: the controls left after $after ms"

# 6. The click that brings the controls back is not one on them: the pointer rests on
# "Settings: shown" until the controls are gone, then clicks without moving.
read -r sx sy < <(centre_of "button Settings: shown") || fail "no Settings button"
mark=$(log_mark)
xdotool mousemove "$sx" "$sy"
wait_said_since "$mark" "controls hidden" 15 || fail "the controls stayed with the pointer resting on Settings"
wait_shot unlit "$SHOTS/controls-resting-on-settings.png" "$settings_rect" || fail "the controls are still on screen"
mark=$(log_mark)
xdotool click 1
wait_said_since "$mark" "controls shown" 5 || fail "a click did not bring the controls back"
# The button comes back lit: the panel is still shown.
wait_shot lit "$SHOTS/controls-click-brings-back.png" "$settings_rect" ||
    fail "the click that brought the controls back acted on Settings"
setting_is settingsPanelShown false && fail "the click that brought the controls back closed the panel"
# A click while they are shown acts: a nudge keeps them up however long the screenshots took,
# and the click comes past the double-click time (a double click here is one on the picture).
xdotool mousemove_relative 1 0
sleep 0.6
xdotool click 1
rig_wait_for 5 setting_is settingsPanelShown false || fail "a click on the shown Settings button did nothing"
click_at "$sx" "$sy"
rig_wait_for 5 setting_is settingsPanelShown true || fail "Settings did not open the panel again"
echo "the click that brings the controls back leaves Settings alone; the next one acts"

# 7. The wheel counts as use: turned over the picture every 2 s, it keeps the controls up for
# 10 s, well past the 4 s of a single movement.
mark=$(log_mark)
xdotool mousemove $((X + WIDTH - 300)) $((Y + HEIGHT - 120))
for _ in 1 2 3 4 5; do
    sleep 2
    xdotool click 5
done
shoot "$SHOTS/controls-wheel.png"
said_since "$mark" "controls hidden" && fail "the controls left while the wheel was in use"
echo "the wheel keeps the controls up"

# 8. An open style menu keeps them up, the pointer resting on it beyond the 12 s a rest on
# the panel gets.
read -r mx my < <(centre_of "button Display: Mirrored bars") || fail "no style menu button"
mark=$(log_mark)
click_at "$mx" "$my"
wait_said_since "$mark" "menu item Waveform at" 5 || fail "the style menu did not open"
read -r wx wy < <(centre_of "menu item Waveform")
xdotool mousemove "$wx" "$wy"
sleep 13.5
shoot "$SHOTS/controls-menu-open.png"
said_since "$mark" "controls hidden" && fail "the controls left under an open style menu"
read -r rx ry < <(centre_of "menu item Ribbon")
click_at "$rx" "$ry" # the ribbon has the most buttons, for the sizes below
rig_wait_for 3 setting_is knobWaveStyle ribbon || fail "the style menu did not pick the ribbon"
echo "an open style menu keeps the controls up"

# 9. Every size the window allows: each button inside the window, off the settings panel,
# and "Settings" clickable where the window is smallest.
inside() { # RECT "x y w h" inside AREA "x y w h"
    awk -v r="$1" -v a="$2" 'BEGIN { split(r, p, " "); split(a, q, " ")
        exit !(p[1] >= q[1] && p[2] >= q[2] && p[1] + p[3] <= q[1] + q[3] && p[2] + p[4] <= q[2] + q[4]) }'
}
apart() { # two rects "x y w h" do not intersect
    awk -v r="$1" -v a="$2" 'BEGIN { split(r, p, " "); split(a, q, " ")
        exit !(p[1] + p[3] <= q[1] || q[1] + q[3] <= p[1] || p[2] + p[4] <= q[2] || q[2] + q[4] <= p[2]) }'
}
rects_since() { # the last "x y w h" of every thing the log placed after line $1
    tail -n +$(($1 + 1)) "$log" | grep -E "(button|panel) .*at QRect\(" |
        sed -E 's/.*orbo.controls: ((button|panel).*) at QRect\(([-0-9]+),([-0-9]+) ([0-9]+)x([0-9]+)\).*/\1|\3 \4 \5 \6/' |
        awk -F'|' '{ last[$1] = $2 } END { for (k in last) print k "|" last[k] }'
}
resized() { # WxH: waits until the window manager has given the window its new size
    local before
    before="$(xdotool getwindowgeometry --shell "$WIN" | tr '\n' ' ')"
    eval "$1"
    rig_wait_for 5 sh -c "[ \"\$(xdotool getwindowgeometry --shell $WIN | tr '\n' ' ')\" != '$before' ]" || true
}
check_size() { # NAME MARK: the window as it is now; MARK from before it changed size
    local name="$1" places window panel what rect lit_settings
    eval "$(xdotool getwindowgeometry --shell "$WIN")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 40))
    sleep 0.05
    xdotool mousemove $((X + WIDTH / 2 + 4)) $((Y + HEIGHT - 36))
    wait_said_since "$2" "button Full screen at" 5 || fail "$name: the controls did not come up"
    sleep 0.3 # the last of the window's resizes, placed
    places="$(rects_since "$2")"
    window="$X $Y $WIDTH $HEIGHT"
    panel="$(echo "$places" | awk -F'|' '$1 == "panel" { print $2 }')"
    if setting_is settingsPanelShown false; then
        panel="0 0 0 0"
    elif [ -z "$panel" ]; then
        panel="$X $Y 354 $HEIGHT" # a build that does not say where: the panel's column
    fi
    while IFS='|' read -r what rect; do
        [ "${what%% *}" = button ] || continue
        inside "$rect" "$window" || fail "$name: ${what#button } ($rect) leaves the window ($window)"
        apart "$rect" "$panel" || fail "$name: ${what#button } ($rect) covers the panel ($panel)"
    done <<<"$places"
    lit_settings="$(echo "$places" | awk -F'|' '$1 == "button Settings: shown" { split($2, r, " "); print r[3] "x" r[4] "+" r[1] "+" r[2] }')"
    if [ -n "$lit_settings" ]; then
        wait_shot lit "$SHOTS/controls-$name.png" "$lit_settings" || fail "$name: the controls are not on screen"
    else
        shoot "$SHOTS/controls-$name.png"
    fi
    echo "$name: every button inside the window and off the panel"
}
mark=$(log_mark)
resized "xdotool windowsize $WIN 760 620"
check_size 760 "$mark"
mark=$(log_mark)
resized "xdotool windowsize $WIN 300 200" # the window manager keeps the smallest the window allows
check_size smallest "$mark"
read -r sx sy < <(centre_of "button Settings: shown") || fail "no Settings button at the smallest size"
mark=$(log_mark)
click_at "$sx" "$sy"
rig_wait_for 3 setting_is settingsPanelShown false || fail "Settings cannot be clicked at the smallest size"
check_size smallest-panel-hidden "$mark"
read -r sx sy < <(centre_of "button Settings: hidden") || fail "no Settings button with the panel hidden"
click_at "$sx" "$sy"
rig_wait_for 3 setting_is settingsPanelShown true || fail "Settings did not open the panel again"
mark=$(log_mark)
resized "xdotool key --window $WIN F11"
check_size fullscreen "$mark"
echo "controls checks passed; screenshots in $SHOTS"
