#!/usr/bin/env bash
# A film holds the screen saver off: OrboDisplay itself with "saverIdleMinutes" 1 while another
# X client keeps the X server's screen saver suspended for 75 s, as a video player does. The
# saver must not start at 60 s of idleness, the log says who holds it off, and once the player
# lets go the saver starts a full idle time later.
set -euo pipefail
build="$1"
source "$ORBO_RIG"
rig_begin
rig_start_pulse
rig_start_xvfb 1280x720
rig_set_setting saverIdleMinutes 1
rig_set_setting knobWaveStyle off # nothing drawn: the test only waits, beside the others
log="$RIG_DIR/app.log"
QT_MESSAGE_PATTERN='%{time process} %{category}: %{message}' "$build/app/OrboDisplay" >"$log" 2>&1 &
RIG_PIDS+=("$!")
rig_show_on_fail "$log" 30
rig_wait_window
sleep 1

# The last input, then the player.
xdotool mousemove 5 5
start="$(now_ms)"
rig_start_client "$RIG_DIR/player.log" suspended "$build/tests/e2e/inhibit/inhibit-probe" suspend 75 ||
    fail "the player did not start"
player=$!

saver_started() { grep -q "starting the screen saver" "$log"; }
held_said() { grep -q "the screen saver waits: idle is held off by X client inhibit-probe (pid $player)" "$log"; }
rig_wait_for 70 held_said || fail "no word of the player holding idle off"
echo "held off after $(($(now_ms) - start)) ms of idleness: $(grep -o 'idle is held off by .*' "$log" | head -n 1)"
while [ $(($(now_ms) - start)) -lt 72000 ]; do
    saver_started && fail "the saver started while the player held it off"
    sleep 0.5
done
echo "no saver at 72 s of idleness"

# The X server counts the end of a suspension as activity (the film ended: the idle time starts
# again from 0), so the saver comes one idle time after the player let go, not at once.
rig_wait_for 20 pid_gone "$player" || fail "the player did not end"
ended="$(now_ms)"
rig_wait_for 80 saver_started || fail "no saver within 80 s after the player let go"
after=$(($(now_ms) - ended))
idle="$(sed -n 's/.*idle for \([0-9.]*\) s; starting the screen saver.*/\1/p' "$log" | head -n 1)"
awk -v i="$idle" 'BEGIN { exit !(i >= 60 && i <= 62.5) }' || fail "the saver started at $idle s of idleness, not 60-62.5 s"
[ "$after" -ge 58000 ] || fail "the saver started $after ms after the player let go, before a full idle time"
grep -q "idle is no longer held off" "$log" || fail "the end of the hold was not said"
echo "the saver started $after ms after the player let go, at $idle s of idleness"
