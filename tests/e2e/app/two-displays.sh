#!/usr/bin/env bash
# One user, one runtime folder, two X displays: OrboDisplay runs once per display. A start on
# the second display opens its own window there, with a socket of its own; a later launch on
# either display is taken by a running instance and ends.
set -euo pipefail
build="$1"
source "$ORBO_RIG"
rig_begin
rig_start_pulse
app="$build/app/OrboDisplay"

rig_start_xvfb 1280x720
first="$DISPLAY"
rig_show_on_fail "$RIG_DIR/first.log" 20
"$app" >"$RIG_DIR/first.log" 2>&1 &
FIRST_PID=$!
RIG_PIDS+=("$FIRST_PID")
rig_wait_window 20

Xvfb -displayfd 3 -screen 0 1024x600x24 -nolisten tcp -noreset 3>"$RIG_DIR/second.display" \
    >"$RIG_DIR/xvfb2.log" 2>&1 &
RIG_PIDS+=("$!")
rig_wait_for 10 test -s "$RIG_DIR/second.display" || fail "the second X server did not start"
second=":$(head -n 1 "$RIG_DIR/second.display")"
rig_wait_for 10 env DISPLAY="$second" xdpyinfo >/dev/null 2>&1 || fail "the second X server does not answer"

rig_show_on_fail "$RIG_DIR/second.log" 20
DISPLAY="$second" "$app" >"$RIG_DIR/second.log" 2>&1 &
SECOND_PID=$!
RIG_PIDS+=("$SECOND_PID")
DISPLAY="$second" rig_wait_window 20
pid_alive "$SECOND_PID" || fail "the start on $second ended"
pid_alive "$FIRST_PID" || fail "the instance on $first ended"
echo "a start on $second runs beside the one on $first: $(ls "$XDG_RUNTIME_DIR" | grep instance | tr '\n' ' ')"
for display in "$first" "$second"; do
    [ -S "$XDG_RUNTIME_DIR/orbo-visualizer-_${display#:}.instance" ] || fail "no socket for $display"
done

# A later launch on each display is taken by the instance there and ends by itself.
for display in "$second" "$first"; do
    DISPLAY="$display" timeout 20 "$app" || fail "a later launch on $display failed or hung ($?)"
done
pid_alive "$FIRST_PID" && pid_alive "$SECOND_PID" || fail "a later launch ended an instance"
echo "later launches on either display end by themselves"
