# A private system bus and a fake polkit on it, for the system authentication box. Sourced by
# rig.sh; needs rig_begin first (RIG_DIR, RIG_PIDS).
#
#   rig_start_system_bus               # dbus-daemon; DBUS_SYSTEM_BUS_ADDRESS exported
#   rig_start_fake_polkit PROGRAM [ANSWER...]
#                                      # the fake (build/tests/e2e/polkit/fake-polkit) owning
#                                      # org.freedesktop.PolicyKit1; ANSWER defaults to "yes"
#   rig_polkit_answer ANSWER...        # what the next CheckAuthorization gets (read at each call):
#                                      # yes | no | noagent | cancel | error | slow MS ANSWER
#                                      # | box PASSWORD | stranger PASSWORD (an agent's box on $DISPLAY)
#   rig_polkit_calls                   # how many CheckAuthorization calls the fake has had
#   rig_stop_fake_polkit               # the name goes away, the bus stays
# FAKE_POLKIT_ANSWER_FILE and FAKE_POLKIT_LOG are exported (the log has one line per call,
# answer and cancellation).

RIG_POLKIT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

rig_start_system_bus() {
    mkdir -p "$RIG_DIR/system-bus"
    local address="unix:path=$RIG_DIR/system-bus/socket"
    dbus-daemon --config-file="$RIG_POLKIT_DIR/system-bus.conf" --address="$address" --nofork \
        --nopidfile --nosyslog >"$RIG_DIR/system-bus.log" 2>&1 &
    RIG_SYSTEM_BUS_PID=$!
    RIG_PIDS+=("$RIG_SYSTEM_BUS_PID")
    export DBUS_SYSTEM_BUS_ADDRESS="$address"
    rig_wait_for 5 test -S "$RIG_DIR/system-bus/socket" && return 0
    echo "rig: the private system bus did not start" >&2
    cat "$RIG_DIR/system-bus.log" >&2
    return 1
}

rig_polkit_answer() { echo "$*" >"$FAKE_POLKIT_ANSWER_FILE"; }

rig_polkit_calls() { grep -c '^check ' "$FAKE_POLKIT_LOG" 2>/dev/null || echo 0; }

rig_start_fake_polkit() {
    local program="$1"
    shift
    local answer="${*:-yes}"
    export FAKE_POLKIT_ANSWER_FILE="$RIG_DIR/polkit-answer" FAKE_POLKIT_LOG="$RIG_DIR/polkit.log"
    rig_polkit_answer "$answer"
    rig_start_fake_service polkit "$program" "$FAKE_POLKIT_LOG" || return 1
    RIG_FAKE_POLKIT_PID="$RIG_FAKE_PID"
}

rig_stop_fake_polkit() {
    rig_stop_fake_service "${RIG_FAKE_POLKIT_PID:-}"
    RIG_FAKE_POLKIT_PID=""
}

# A fake service on the private system bus: PROGRAM's output goes to $RIG_DIR/NAME.out, and it is
# up once LOG has its "ready" line. RIG_FAKE_PID is its pid.
rig_start_fake_service() { # NAME PROGRAM LOG
    : >"$3"
    "$2" >>"$RIG_DIR/$1.out" 2>&1 &
    RIG_FAKE_PID=$!
    RIG_PIDS+=("$RIG_FAKE_PID")
    rig_wait_for 5 grep -qs '^ready' "$3" && return 0
    echo "rig: the fake $1 did not start" >&2
    cat "$RIG_DIR/$1.out" >&2
    return 1
}

rig_stop_fake_service() { # PID; none is fine
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
