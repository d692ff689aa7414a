# Private buses with stand-ins for the desktop's idle-inhibitor services. Sourced after rig.sh;
# needs rig_begin first (RIG_DIR, RIG_PIDS).
#
#   inhibit_start_buses                 # a private system bus and session bus; the
#                                       # DBUS_SYSTEM_BUS_ADDRESS and DBUS_SESSION_BUS_ADDRESS exported
#   inhibit_start_services BUILD        # the stand-ins: logind on the system bus, GNOME's session
#                                       # manager and power management on the session bus
#   inhibit_logind LINE...              # logind's inhibitors, "what|who|why|mode|uid|pid" each
#   inhibit_gnome FLAGS                 # the flags the GNOME session holds (8: idle)
#   inhibit_power true|false            # whether power management has an inhibitor
# Any of the three may say "hang": the call then gets no answer. INHIBIT_LOG has one line per call.

INHIBIT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

inhibit_start_buses() {
    local system="unix:path=$RIG_DIR/system-bus.socket" session="unix:path=$RIG_DIR/session-bus.socket"
    dbus-daemon --config-file="$INHIBIT_DIR/system-bus.conf" --address="$system" --nofork --nopidfile \
        --nosyslog >"$RIG_DIR/system-bus.log" 2>&1 &
    RIG_PIDS+=("$!")
    dbus-daemon --session --address="$session" --nofork --nopidfile --nosyslog >"$RIG_DIR/session-bus.log" 2>&1 &
    RIG_PIDS+=("$!")
    export DBUS_SYSTEM_BUS_ADDRESS="$system" DBUS_SESSION_BUS_ADDRESS="$session"
    rig_wait_for 5 test -S "$RIG_DIR/system-bus.socket" -a -S "$RIG_DIR/session-bus.socket" ||
        fail "the private buses did not start: $(cat "$RIG_DIR"/*-bus.log)"
}

inhibit_logind() { printf '%s\n' "$@" >"$RIG_DIR/logind-answer"; }
inhibit_gnome() { echo "$1" >"$RIG_DIR/gnome-answer"; }
inhibit_power() { echo "$1" >"$RIG_DIR/power-answer"; }

inhibit_start_services() {
    export INHIBIT_LOG="$RIG_DIR/inhibit.log"
    inhibit_logind
    inhibit_gnome 0
    inhibit_power false
    "$1/tests/e2e/inhibit/fake-session-services" --log "$INHIBIT_LOG" --logind "$RIG_DIR/logind-answer" \
        --gnome "$RIG_DIR/gnome-answer" --power "$RIG_DIR/power-answer" >"$RIG_DIR/services.out" 2>&1 &
    RIG_PIDS+=("$!")
    rig_wait_for 5 inhibit_services_ready || fail "the stand-in services did not start: $(cat "$RIG_DIR/services.out")"
}

inhibit_services_ready() { [ "$(grep -c '^ready' "$INHIBIT_LOG" 2>/dev/null)" = 3 ]; }
