#!/usr/bin/env bash
# Runs orbo-audio-bench against a private PulseAudio server with the "Orbo Stereo" null sink.
# Usage: tests/audio/run-bench.sh BUILD_DIR [benchmark arguments]
set -euo pipefail
build="$1"
shift
source "$(dirname "$0")/../e2e/rig.sh"
rig_begin
rig_start_pulse
rig_null_sink orbo_stereo "Orbo Stereo"
QT_LOGGING_RULES="orbo.audio*=false" "$build/tests/audio/orbo-audio-bench" "$@"
