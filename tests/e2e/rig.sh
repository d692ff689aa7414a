# Test rig, sourced by end-to-end tests: a private PulseAudio server and a private X server.
# Everything lives in a fresh temporary folder and is stopped by rig_stop (set as an EXIT
# trap by rig_begin). Nothing touches the user's own audio server, display or settings.
#
#   source tests/e2e/rig.sh
#   rig_begin                  # temp folder, private HOME/XDG dirs, EXIT trap
#   rig_start_pulse [MODULE]…  # PulseAudio with no sinks (or the given modules); PULSE_SERVER exported
#   rig_null_sink NAME "Desc"  # a null sink (its monitor is a source)
#   rig_start_xvfb [WxH]       # DISPLAY exported
#   rig_stop_pulse             # kill the server (tests of a vanishing server)
#   rig_start_pam, rig_with_pam                       # test PAM stack (pam/pam-rig.sh)
#   rig_start_system_bus, rig_start_fake_polkit ...   # private system bus, fake polkit (polkit/polkit-rig.sh)
#   rig_show_on_fail FILE [N]  # fail prints FILE (its last N lines) when it exists
#   fail MESSAGE               # the one way a test fails: message, logs, exit 1

source "$(dirname "${BASH_SOURCE[0]}")/pam/pam-rig.sh"
source "$(dirname "${BASH_SOURCE[0]}")/polkit/polkit-rig.sh"

RIG_FAIL_LOGS=()

rig_show_on_fail() {
    RIG_FAIL_LOGS+=("${2:-0}:$1")
}

fail() {
    echo "FAIL: $*" >&2
    local entry lines file
    for entry in "${RIG_FAIL_LOGS[@]:-}"; do
        [ -n "$entry" ] || continue
        lines="${entry%%:*}" file="${entry#*:}"
        [ -f "$file" ] || continue
        if [ "$lines" -gt 0 ]; then tail -n "$lines" "$file" >&2; else cat "$file" >&2; fi
    done
    exit 1
}

rig_begin() {
    RIG_DIR="$(mktemp -d /tmp/orbo-rig.XXXXXX)"
    export HOME="$RIG_DIR/home"
    export XDG_RUNTIME_DIR="$RIG_DIR/run"
    export XDG_CONFIG_HOME="$RIG_DIR/config"
    export XDG_DATA_HOME="$RIG_DIR/data"
    export XDG_CACHE_HOME="$RIG_DIR/cache"
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset DBUS_SESSION_BUS_ADDRESS
    RIG_PIDS=()
    trap rig_stop EXIT
}

# rig_start_pulse [MODULE ARGS]...: each argument is one more module loaded at start, before
# any client can connect (a client that must find a device the moment the server answers).
rig_start_pulse() {
    export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
    mkdir -p "$PULSE_RUNTIME_PATH"
    export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
    local extra=() module
    for module in "$@"; do extra+=(--load="$module"); done
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --system=false \
        --use-pid-file=false --log-target=file:"$RIG_DIR/pulse.log" "${extra[@]}" \
        --load="module-native-protocol-unix auth-anonymous=1 socket=$PULSE_RUNTIME_PATH/native" \
        --load="module-always-sink" >/dev/null 2>&1 &
    RIG_PULSE_PID=$!
    RIG_PIDS+=("$RIG_PULSE_PID")
    for _ in $(seq 1 100); do
        pactl info >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "rig: PulseAudio did not start; log:" >&2
    cat "$RIG_DIR/pulse.log" >&2 || true
    return 1
}

rig_stop_pulse() {
    [ -n "${RIG_PULSE_PID:-}" ] || return 0
    kill "$RIG_PULSE_PID" 2>/dev/null || true
    wait "$RIG_PULSE_PID" 2>/dev/null || true
    RIG_PULSE_PID=""
}

# rig_null_sink NAME DESCRIPTION [CHANNELS] [RATE]
rig_null_sink() {
    local name="$1" desc="$2" channels="${3:-2}" rate="${4:-48000}"
    local props="device.description='$desc'"
    pactl load-module module-null-sink sink_name="$name" channels="$channels" rate="$rate" \
        sink_properties="\"$props\"" >/dev/null
}

rig_start_xvfb() {
    local size="${1:-1920x1080}"
    # -displayfd: Xvfb takes a free display number itself and writes it once it accepts clients.
    # Picking a number by looking in /tmp races with other servers, and misses those in other
    # mount namespaces whose abstract sockets still answer, so a test could end up on their display.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$RIG_DIR/xvfb.display" >"$RIG_DIR/xvfb.log" 2>&1 &
    RIG_PIDS+=("$!")
    for _ in $(seq 1 100); do
        if [ -s "$RIG_DIR/xvfb.display" ]; then
            export DISPLAY=":$(head -n 1 "$RIG_DIR/xvfb.display")"
            xdpyinfo >/dev/null 2>&1 && return 0
        fi
        sleep 0.1
    done
    echo "rig: Xvfb did not start" >&2
    cat "$RIG_DIR/xvfb.log" >&2
    return 1
}

rig_stop() {
    local pid
    for pid in "${RIG_PIDS[@]:-}"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
    for pid in "${RIG_PIDS[@]:-}"; do
        [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
    done
    [ -n "${RIG_KEEP:-}" ] || rm -rf "$RIG_DIR"
}
