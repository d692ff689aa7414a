#!/usr/bin/env bash
# OrboDisplay asked to quit (SIGTERM) while its OpenGL canvas is still coming up on a thread of
# its own: it ends cleanly, with exit 0, rather than crash while the exiting process tears the
# graphics driver down under that thread. Mesa's llvmpipe compiles the canvas's shaders for
# a second or more after the context is made, which is where the quit lands.
set -euo pipefail
build="$1"
source "$ORBO_RIG"
rig_begin
rig_start_pulse
rig_null_sink orbo_stereo "Orbo Stereo"
rig_start_xvfb 1280x800
export GALLIUM_DRIVER=llvmpipe

app_log="$RIG_DIR/app.log"
rig_show_on_fail "$app_log" 30
context_made() { grep -q "OpenGL canvas on" "$app_log"; }
landed=0
for attempt in 1 2 3; do
    "$build/app/OrboDisplay" >"$app_log" 2>&1 &
    pid=$!
    RIG_PIDS+=("$pid")
    rig_wait_for 60 context_made || fail "attempt $attempt: no OpenGL context in 60 s"
    kill -TERM "$pid"
    rig_wait_for 60 pid_gone "$pid" || fail "attempt $attempt: OrboDisplay did not quit within 60 s"
    wait "$pid" && rc=0 || rc=$?
    [ "$rc" -eq 0 ] || fail "attempt $attempt: OrboDisplay ended with exit $rc when asked to quit"
    grep -q "drawing with the OpenGL canvas" "$app_log" || landed=$((landed + 1))
done
# Only a quit before the canvas was taken into use checks anything.
[ "$landed" -gt 0 ] || fail "every quit came after the canvas was up; the warm-up was too short"
echo "PASS: $landed of 3 quits landed while the canvas came up, all clean"
