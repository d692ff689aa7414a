#!/usr/bin/env bash
# Play-through that comes back with its output, on a private PulseAudio server: the chosen
# output unloaded and loaded again (speakers unplugged and plugged in), and the server
# restarted with the output coming back after the input (as PipeWire may bring them back).
# The statuses on the way say what happened in words.
set -euo pipefail
build="$1"
source "$ORBO_RIG"
source "$(dirname "$0")/route-rig.sh"
rig_begin
rig_start_pulse
rig_null_sink orbo_stereo "Orbo Stereo"
rig_null_sink usb "USB Speakers"
rig_set_setting inputDeviceName "Monitor of Orbo Stereo"
rig_set_setting outputDeviceName "USB Speakers"
tone_player orbo_stereo 440

playing() {
    route_has '"running":true' '"output":"USB Speakers"' '"outputStatus":""' &&
        [ "$(stream_sinks 'Orbo Visualizer')" = usb ]
}
route_host_start "$build"
rig_wait_for 10 playing || fail "no play-through at start"
monitor_hears usb || fail "the tone does not reach the USB speakers"

# 1. Unplugged, then plugged in again.
pactl unload-module "$(pactl list short modules | awk '/sink_name=usb/ { print $1 }')"
route_wait 10 '"outputStatus":"USB Speakers is not available right now."'
rig_null_sink usb "USB Speakers"
rig_wait_for 10 playing || fail "play-through did not come back with its output"
monitor_hears usb || fail "the tone does not reach the USB speakers after they came back"
echo "replugged: $(tail -n 1 "$ROUTE_STATE")"

# 2. The server restarts and brings the input back before the output.
rig_stop_pulse
route_wait 10 '"status":"Could not listen to Monitor of Orbo Stereo: the audio server went away'
rig_start_pulse
rig_null_sink orbo_stereo "Orbo Stereo"
route_wait 15 '"running":true' '"outputStatus":"USB Speakers is not available right now."'
rig_null_sink usb "USB Speakers"
rig_wait_for 10 playing || fail "play-through did not come back after the server restart"
tone_player orbo_stereo 440
monitor_hears usb || fail "the tone does not reach the USB speakers after the restart"
echo "after the restart: $(tail -n 1 "$ROUTE_STATE")"
route_no_numbers
echo "PASS"
