#!/usr/bin/env bash
# One user, one runtime folder, two X displays: OrboDisplay runs once per display. A start on
# the second display opens its own window there, with a socket of its own; a later launch on
# either display is taken by the instance of that display and ends, also when that instance is
# busy for a while.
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
DISPLAY="$second" QT_LOGGING_RULES="orbo.app.activation.debug=true" "$app" >"$RIG_DIR/second.log" 2>&1 &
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
    DISPLAY="$display" timeout 60 "$app" || fail "a later launch on $display failed or hung ($?)"
done
pid_alive "$FIRST_PID" && pid_alive "$SECOND_PID" || fail "a later launch ended an instance"
echo "later launches on either display end by themselves"

# The window on the second display has just been made active when a later launch there asks for
# the tray, and that instance is busy (stopped for a while, as by a slow frame on a loaded
# machine), so the activation and the request reach it together. The request is the newer
# wish: the window goes to the tray and stays there instead of coming back with the
# activation. The launch waits for the busy instance and ends by itself; the window on the
# first display stays.
inactive() { ! grep "application state:" "$RIG_DIR/second.log" | tail -n 1 | grep -q ApplicationActive; }
# Connections not yet taken by the stopped instance: the receive queue of its listening socket
# (bound under a temporary name first, so it is found by its owner).
waiting_connections() { ss -xlpH | awk -v owner="pid=$SECOND_PID," 'index($0, owner) { n += $3 } END { print n + 0 }'; }
a_launch_waits() { [ "$(waiting_connections)" -ge 1 ]; }
hidden_on() { ! DISPLAY="$1" rig_window_shown; }
DISPLAY="$second" rig_window_shown || fail "no window on $second"
second_window="$WIN"
DISPLAY="$second" xdotool windowfocus "$(DISPLAY="$second" xwininfo -root | awk '/Window id/ { print $4 }')"
rig_wait_for 10 inactive || fail "the instance on $second kept its focus"
kill -STOP "$SECOND_PID"
DISPLAY="$second" xdotool windowfocus "$second_window"
DISPLAY="$second" timeout 60 "$app" --hidden >"$RIG_DIR/hide.log" 2>&1 &
HIDE_PID=$!
rig_wait_for 20 a_launch_waits || fail "the --hidden launch did not reach the socket of $second"
sleep 1 # its request follows the connection at once
kill -CONT "$SECOND_PID"
rc=0
wait "$HIDE_PID" || rc=$?
[ "$rc" = 0 ] || fail "the --hidden launch on $second ended with $rc: $(cat "$RIG_DIR/hide.log")"
rig_wait_for 10 hidden_on "$second" || fail "the window on $second did not hide"
sleep 1 # past the 0.1 s in which an activation brings a hidden window back
hidden_on "$second" || fail "the window on $second came back after the --hidden launch"
rig_window_shown || fail "a launch on $second hid the window on $first"
echo "a --hidden launch on $second while its instance was busy: hidden there, not on $first"
