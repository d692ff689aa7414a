#!/usr/bin/env bash
# OrboDisplay started before its audio server listens as soon as the server comes; a second
# launch brings the running instance's window back (also after it was closed) and ends,
# without a second capture stream.
set -euo pipefail
build="$1"
source "$ORBO_RIG"
rig_begin
rig_start_xvfb 1280x800
app="$build/app/OrboDisplay"

# wait_for SECONDS COMMAND...: polls every 0.1 s.
wait_for() {
    local tries=$(($1 * 10))
    shift
    for _ in $(seq 1 "$tries"); do "$@" && return 0; sleep 0.1; done
    return 1
}
visible_window() { xdotool search --onlyvisible --name '^Orbo Visualizer$' >/dev/null 2>&1; }
capture_streams() { pactl list short source-outputs 2>/dev/null | wc -l; }
one_stream() { [ "$(capture_streams)" = 1 ]; }

# The server's socket is known before the server runs.
export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
"$app" >"$RIG_DIR/app.log" 2>&1 &
APP_PID=$!
RIG_PIDS+=("$APP_PID")
rig_show_on_fail "$RIG_DIR/app.log"
wait_for 10 visible_window || fail "no window"
sleep 1

# The server comes with its sink already there, so the device the program chooses stays.
rig_start_pulse "module-null-sink sink_name=speakers"
wait_for 8 one_stream || fail "the audio server came after the program, and nothing listens to it"
echo "a late audio server is listened to"

# Hidden (Ctrl+H, as closing does), the window comes back with a second launch, which ends by
# itself.
win="$(xdotool search --onlyvisible --name '^Orbo Visualizer$' | head -n 1)"
xdotool windowfocus --sync "$win" key ctrl+h
wait_for 3 bash -c "! xdotool search --onlyvisible --name '^Orbo Visualizer$' >/dev/null 2>&1" ||
    fail "the window did not hide"
timeout 10 "$app" >"$RIG_DIR/second.log" 2>&1 || fail "the second launch failed or hung ($?)"
wait_for 5 visible_window || fail "the second launch did not bring the window back"
kill -0 "$APP_PID" || fail "the first instance is gone"
one_stream || fail "$(capture_streams) capture streams, not one"
echo "a second launch shows the running window and ends"
