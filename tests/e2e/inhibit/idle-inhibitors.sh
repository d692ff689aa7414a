#!/usr/bin/env bash
# What holds the screen saver's idle start off, asked the way the idle check asks it
# (inhibit-probe), against real things: a second X client that suspends the X server's screen
# saver in Xvfb, a stand-in logind on a private system bus, and stand-ins for GNOME's session
# manager and the power-management service on a private session bus.
set -euo pipefail
build="$1"
source "$ORBO_RIG"
source "$(dirname "$0")/inhibit-rig.sh"
rig_begin
rig_start_xvfb 640x480
probe="$build/tests/e2e/inhibit/inhibit-probe"

expect() { # WANT DESCRIPTION
    local got
    got="$("$probe" ask 2>>"$RIG_DIR/probe.err")" || fail "$2: the probe failed: $(cat "$RIG_DIR/probe.err")"
    [ "$got" = "$1" ] || fail "$2: the probe says '$got', not '$1'"
    echo "$2: $got"
}

# No bus at all, and nobody suspending: nothing holds idle off.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$RIG_DIR/no-such-bus"
unset DBUS_SESSION_BUS_ADDRESS
expect free "no bus, no X client"

# X11: a player holding the X server's screen saver suspended; the suspension ends with it.
rig_start_client "$RIG_DIR/suspend.log" suspended "$probe" suspend 60 || fail "the suspending client did not start"
player=$!
expect "held by X client inhibit-probe (pid $player)" "another X client suspends the screen saver"
kill "$player"
rig_wait_for 5 pid_gone "$player"
expect free "the suspending client is gone"
[ "$("$probe" ask-suspended)" = free ] || fail "a process's own suspension counted"
echo "its own suspension does not count: free"
xset s off # the X server's own screen saver switched off is no inhibitor
expect free "xset s off"
xset s default

# Without the X-Resource extension only the server's own timeout tells: idle past it while the
# server's saver stays off.
main_display="$DISPLAY"
Xvfb -displayfd 3 -screen 0 320x240x24 -nolisten tcp -noreset -extension X-Resource \
    3>"$RIG_DIR/plain.display" >"$RIG_DIR/plain.log" 2>&1 &
plain=$!
RIG_PIDS+=("$plain")
rig_wait_for 10 test -s "$RIG_DIR/plain.display" || fail "the second X server did not start"
export DISPLAY=":$(head -n 1 "$RIG_DIR/plain.display")"
rig_wait_for 10 xset s 1 || fail "the second X server does not answer"
expect free "no X-Resource, nobody suspending"
xdotool mousemove 10 10 # input ends the X server's own screen saver
rig_start_client "$RIG_DIR/suspend2.log" suspended "$probe" suspend 60 || fail "no suspending client"
sleep 2.5 # idle past the X server's 1 s timeout
expect "held by an X client" "no X-Resource: the X screen saver stays off past its timeout"
kill "$plain"
export DISPLAY="$main_display"

# logind on a private system bus.
inhibit_start_buses
inhibit_start_services "$build"
inhibit_logind "sleep|Backup|Nightly backup|delay|1000|4242" "shutdown:sleep|Updates|Installing|block|0|1"
expect free "logind holds sleep and shutdown only"
inhibit_logind "sleep|Backup|Nightly backup|delay|1000|4242" "sleep:idle|Films|Playing a film|block|1000|4243"
expect "held by logind: Films (Playing a film)" "logind holds an idle inhibitor"
inhibit_logind "idle|Films|Playing a film|delay|1000|4243"
expect free "an idle inhibitor in delay mode"

# GNOME's session manager: only its idle flag (8) counts, and that is what is asked.
inhibit_logind
inhibit_gnome 4 # logging out is inhibited, idling is not
expect free "GNOME holds logging out only"
grep -q "call IsInhibited 8" "$INHIBIT_LOG" || fail "GNOME was not asked for the idle flag: $(cat "$INHIBIT_LOG")"
inhibit_gnome 12
expect "held by the GNOME session" "GNOME's session is inhibited for idle"
inhibit_gnome 0
inhibit_power true
expect "held by the desktop's power management" "the power-management service has an inhibitor"
inhibit_power false

# A service that does not answer costs a short wait, then counts as holding nothing.
inhibit_logind hang
started="$(now_ms)"
expect free "logind does not answer"
took=$(($(now_ms) - started))
[ "$took" -lt 5000 ] || fail "a hung logind held the question up for $took ms"
echo "a hung logind was given up after $took ms"
echo "PASS"
