# Test rig, sourced by end-to-end tests: a private PulseAudio server and a private X server.
# Everything lives in a fresh temporary folder and is stopped by rig_stop (set as an EXIT
# trap by rig_begin). Nothing touches the user's own audio server, display or settings.
#
#   source tests/e2e/rig.sh
#   rig_begin                  # temp folder, private HOME/XDG dirs, EXIT trap
#   rig_start_pulse            # PulseAudio with no sinks; PULSE_SERVER exported
#   rig_null_sink NAME "Desc"  # a null sink (its monitor is a source)
#   rig_start_xvfb [WxH]       # DISPLAY exported
#   rig_stop_pulse             # kill the server (tests of a vanishing server)
#   rig_show_on_fail FILE [N]  # fail prints FILE (its last N lines) when it exists
#   fail MESSAGE               # the one way a test fails: message, logs, exit 1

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

rig_start_pulse() {
    export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
    mkdir -p "$PULSE_RUNTIME_PATH"
    export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --system=false \
        --use-pid-file=false --log-target=file:"$RIG_DIR/pulse.log" \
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
    local n pid
    for n in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >"$RIG_DIR/xvfb.log" 2>&1 &
        pid=$!
        for _ in $(seq 1 50); do
            # Two tests starting at once may pick the same number; only one server gets it,
            # and the other test must not use it: the server that answers has to be ours
            # (its lock file holds our process id).
            kill -0 "$pid" 2>/dev/null || break
            if xdpyinfo -display ":$n" >/dev/null 2>&1 &&
                [ "$(tr -dc 0-9 <"/tmp/.X$n-lock" 2>/dev/null)" = "$pid" ]; then
                RIG_PIDS+=("$pid")
                export DISPLAY=":$n"
                return 0
            fi
            sleep 0.1
        done
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    echo "rig: Xvfb did not start" >&2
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
