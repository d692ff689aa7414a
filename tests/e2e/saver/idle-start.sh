#!/usr/bin/env bash
# The idle watch on a real X server: OrboDisplay itself with "saverIdleMinutes" 1 and nobody
# touching anything. The saver must not start before 60 s of idleness and must start by 62 s
# (the idle check runs every 2 s and reads the X server's idle counter). The one slow check of
# the saver; it waits on real time, so it needs nothing else and runs beside other tests.
set -euo pipefail
build="$1"
source "$ORBO_RIG"
source "$(dirname "$0")/saver-rig.sh"
saver_setup "$build"
rig_set_setting saverIdleMinutes 1
rig_set_setting knobWaveStyle off # nothing drawn: the test only waits, beside the others

launched="$(date +%s.%N)"
QT_MESSAGE_PATTERN='%{time process} %{category}: %{message}' "$build/app/OrboDisplay" >"$RIG_DIR/app.log" 2>&1 &
APP_PID=$!
RIG_PIDS+=("$APP_PID")
rig_show_on_fail "$RIG_DIR/app.log" 30
rig_wait_window
sleep 1

# The last input: from here the X server counts idle time.
xdotool mousemove 5 5
start="$(date +%s.%N)"
sleep 2
idle="$(probe idle)"
saver_check "1500 <= $idle <= 3000" || fail "the X server's idle time reads $idle ms after 2 s"

# The idle time at the start is the application's own reading of the X server's counter, in
# its log; the wall-clock delay from the last input is printed beside it.
full_screen() { xprop -id "$(saver_main_window)" _NET_WM_STATE 2>/dev/null | grep -q FULLSCREEN; }
windowed() { ! full_screen; }
saver_started() {
    started="$(awk '/starting the screen saver/ {print $1; exit}' "$RIG_DIR/app.log")"
    [ -n "$started" ]
}
rig_wait_for 70 saver_started || fail "no saver after 70 s of idleness"
idle_at_start="$(sed -n 's/.*idle for \([0-9.]*\) s; starting the screen saver.*/\1/p' "$RIG_DIR/app.log" | head -n 1)"
delay="$(python3 -c "print(round($launched + $started - $start, 2))")"
echo "the saver started at $idle_at_start s of idleness ($delay s after the last input by the wall clock)"
saver_check "60 <= $idle_at_start <= 62.2" || fail "the saver started at $idle_at_start s of idleness, not 60-62 s"
rig_wait_for 5 full_screen || fail "the window did not go full screen"
echo "full screen seen after $(python3 -c "print(round($(date +%s.%N) - $start, 2))") s"
grep 'orbo.saver' "$RIG_DIR/app.log" || true
[ "$(probe cursor-blank)" = blank ] || fail "the cursor is shown"

sleep 2 # past the 1.5 s grace
xdotool key a
rig_wait_for 3 windowed || fail "a key press did not end the saver"
echo "idle start checks passed"
