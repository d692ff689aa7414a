#!/usr/bin/env bash
# Runs the live view benchmark in a private X server on each canvas, at the window size and full
# screen, with the controls hidden and then shown with the settings panel open; then a panel
# slider dragged.
#   bench/live-view.sh [build-dir] [screen WxH, default 1920x1080]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
source "$root/tests/e2e/rig.sh"
rig_begin
rig_start_xvfb "${2:-1920x1080}"
for canvas in gl raster; do
    for controls in "" --panel; do
        "$build/bench/orbo-live-bench" --canvas "$canvas" --size 1100x620 $controls
        "$build/bench/orbo-live-bench" --canvas "$canvas" --fullscreen $controls
    done
done
# A panel slider dragged back and forth: frames a second with the panel still and during the
# drag, and how often the settings file was renamed into place meanwhile.
for canvas in gl raster; do
    "$build/bench/orbo-live-bench" --canvas "$canvas" --size 1100x620 --drag
done
