#!/usr/bin/env bash
# OrboDisplay started before its audio server listens as soon as the server comes; a second
# launch brings the running instance's window back (also after it was closed) and ends,
# without a second capture stream. A launch to an instance that does not answer fails without
# taking its place; starts at once make one instance.
set -euo pipefail
build="$1"
source "$ORBO_RIG"
rig_begin
rig_start_xvfb 1280x800
app="$build/app/OrboDisplay"

hidden() { ! rig_window_shown; }
capture_streams() { pactl list short source-outputs 2>/dev/null | wc -l; }
one_stream() { [ "$(capture_streams)" = 1 ]; }

# The server's socket is known before the server runs.
export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
"$app" >"$RIG_DIR/app.log" 2>&1 &
APP_PID=$!
RIG_PIDS+=("$APP_PID")
rig_show_on_fail "$RIG_DIR/app.log"
rig_wait_window
sleep 1

# The server comes with its sink already there, so the device the program chooses stays.
rig_start_pulse "module-null-sink sink_name=speakers"
rig_wait_for 8 one_stream || fail "the audio server came after the program, and nothing listens to it"
echo "a late audio server is listened to"

# Hidden (Ctrl+H, as closing does), the window comes back with a second launch, which ends by
# itself.
rig_window_shown
xdotool windowfocus --sync "$WIN" key ctrl+h
rig_wait_for 3 hidden || fail "the window did not hide"
timeout 60 "$app" >"$RIG_DIR/second.log" 2>&1 || fail "the second launch failed or hung ($?)"
rig_wait_for 5 rig_window_shown || fail "the second launch did not bring the window back"
kill -0 "$APP_PID" || fail "the first instance is gone"
one_stream || fail "$(capture_streams) capture streams, not one"
echo "a second launch shows the running window and ends"

# An instance that does not answer for longer than a launch waits (stopped here) keeps its
# display: the launch says so and ends by itself with a failure instead of running as a second
# instance, and the request it wrote is acted on once the instance runs again.
kill -STOP "$APP_PID"
rc=0
timeout 60 "$app" --hidden >"$RIG_DIR/unanswered.log" 2>&1 || rc=$?
kill -CONT "$APP_PID"
[ "$rc" = 1 ] || fail "a launch to a stopped instance ended with $rc: $(cat "$RIG_DIR/unanswered.log")"
grep -q "OrboDisplay: the instance running on this display did not confirm the request within 30 s" \
    "$RIG_DIR/unanswered.log" || fail "the launch did not say why it failed: $(cat "$RIG_DIR/unanswered.log")"
rig_wait_for 10 hidden || fail "the stopped instance did not act on the request once it ran again"
sleep 1 # its answer goes to a launch that is gone
pid_alive "$APP_PID" || fail "the instance ended answering a launch that was gone"
echo "a launch to a stopped instance: $(cat "$RIG_DIR/unanswered.log")"

# Three starts at once on a display with no instance (a desktop restoring a session, a double
# click): one becomes the instance, the others hand over to it and end.
kill "$APP_PID"
rig_wait_for 10 pid_gone "$APP_PID" || fail "SIGTERM did not end the instance"
starts=()
for n in 1 2 3; do
    "$app" >"$RIG_DIR/start$n.log" 2>&1 &
    starts+=("$!")
    RIG_PIDS+=("$!")
done
rig_wait_window 20
running() { local pid n=0; for pid in "${starts[@]}"; do pid_alive "$pid" && n=$((n + 1)); done; echo "$n"; }
one_running() { [ "$(running)" = 1 ]; }
rig_wait_for 60 one_running || fail "$(running) of three starts at once still run"
for pid in "${starts[@]}"; do
    pid_alive "$pid" && continue
    wait "$pid" || fail "a start beside another ended with $?: $(cat "$RIG_DIR"/start*.log)"
done
echo "three starts at once: one instance, two hand-overs"
