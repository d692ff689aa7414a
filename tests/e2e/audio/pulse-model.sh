#!/usr/bin/env bash
# The display model on a private PulseAudio server: start-up choice of the loopback monitor,
# a tone's way to the picture, play-through with the picture delay, and a 4-channel source.
set -euo pipefail
build="$1"
source "$ORBO_RIG"
rig_begin
rig_start_pulse
rig_null_sink orbo_stereo "Orbo Stereo"
rig_null_sink speakers "Speakers"
rig_null_sink quad "Quad" 4
"$build/tests/audio/pulse/pulse_server_tests"
