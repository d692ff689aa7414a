#!/usr/bin/env bash
# "Send all sound through Orbo Stereo" on a private PulseAudio server, with two players on the
# speakers and null sinks standing in for the speakers and the loopback: a first start
# listens to the silent loopback and after 10 s says so and offers the speakers' monitor; the
# action makes the loopback the default output, moves both players to it and plays the sound
# on to the speakers; the same action puts everything back, and so does quitting. Then once more
# with the loopback host itself in place of the null sink.
set -euo pipefail
build="$1"
source "$ORBO_RIG"
source "$(dirname "$0")/route-rig.sh"
rig_begin
rig_start_pulse
rig_null_sink orbo_stereo "Orbo Stereo"
rig_null_sink speakers "Speakers"
pactl set-default-sink speakers
tone_player "" 440
tone_player "" 660
rig_wait_for 5 test "$(stream_sinks tone)" = "speakers speakers" || fail "players: $(stream_sinks tone)"

# 1. The loopback is chosen and stays silent: the advice comes after 10 s.
route_host_start "$build"
route_wait 10 '"input":"Monitor of Orbo Stereo"' '"running":true'
route_has '"advice":""' || fail "advice before the input was silent for 10 s"
route_wait 25 '"advice":"No sound from Monitor of Orbo Stereo for 10 seconds, but Speakers is playing."'
route_has '"switchTitle":"Listen to Monitor of Speakers"' || fail "no offer to switch"
route_has '"available":true' '"active":false' || fail "the action is not offered"
echo "advice: $(tail -n 1 "$ROUTE_STATE")"

# 2. The action: the loopback is the default, both players play to it, the speakers play it on.
route_send toggle
route_wait 10 '"active":true'
[ "$(pactl get-default-sink)" = orbo_stereo ] || fail "default sink $(pactl get-default-sink)"
[ "$(stream_sinks tone)" = "orbo_stereo orbo_stereo" ] || fail "players after the switch: $(stream_sinks tone)"
route_wait 10 '"output":"Speakers"' '"outputStatus":""'
rig_wait_for 5 test "$(stream_sinks 'Orbo Visualizer')" = speakers ||
    fail "play-through goes to $(stream_sinks 'Orbo Visualizer')"
route_wait 5 '"advice":""'
monitor_hears speakers || fail "the speakers do not play the players' sound through the loopback"
echo "sent through: $(tail -n 1 "$ROUTE_STATE")"

# 3. The same action sends it back.
route_send toggle
route_wait 10 '"active":false'
[ "$(pactl get-default-sink)" = speakers ] || fail "default sink $(pactl get-default-sink) after undo"
[ "$(stream_sinks tone)" = "speakers speakers" ] || fail "players after undo: $(stream_sinks tone)"
route_has '"output":"",' || fail "play-through was not turned off again"
echo "sent back: $(tail -n 1 "$ROUTE_STATE")"

# 4. Quitting undoes what this run did, the stored play-through included.
route_send toggle
route_wait 10 '"active":true'
route_send quit
rig_wait_for 10 pid_gone "$ROUTE_PID" || fail "the host did not quit"
[ "$(pactl get-default-sink)" = speakers ] || fail "default sink $(pactl get-default-sink) after quit"
[ "$(stream_sinks tone)" = "speakers speakers" ] || fail "players after quit: $(stream_sinks tone)"
grep -q '^outputDeviceName=$' "$RIG_SETTINGS" || fail "stored play-through: $(grep outputDevice "$RIG_SETTINGS")"

# 5. The same with the loopback host instead of a null sink: the players go through its pipes
# and the speakers play them on.
pactl unload-module "$(pactl list short modules | awk '/sink_name=orbo_stereo/ { print $1 }')"
"$build/driver/host/orbo-loopback" >"$RIG_DIR/loopback.log" 2>&1 &
RIG_PIDS+=("$!")
rig_show_on_fail "$RIG_DIR/loopback.log"
rig_wait_for 10 pactl get-source-volume orbo_stereo_input >/dev/null 2>&1 || fail "the loopback host did not publish"
route_host_start "$build"
route_wait 10 '"running":true' '"available":true' '"active":false'
route_send toggle
route_wait 10 '"active":true' '"output":"Speakers"' '"outputStatus":""'
[ "$(stream_sinks tone)" = "orbo_stereo orbo_stereo" ] || fail "players with the host: $(stream_sinks tone)"
monitor_hears speakers || fail "the speakers do not play the sound through the loopback host"
echo "through the loopback host: $(tail -n 1 "$ROUTE_STATE")"
route_send quit
rig_wait_for 10 pid_gone "$ROUTE_PID" || fail "the host did not quit"
[ "$(pactl get-default-sink)" = speakers ] || fail "default sink $(pactl get-default-sink) after quit"
[ "$(stream_sinks tone)" = "speakers speakers" ] || fail "players after quit: $(stream_sinks tone)"
route_no_numbers
echo "PASS"
