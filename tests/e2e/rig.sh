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
#   rig_start_fake_logind ...  # a fake logind on that bus (logind/logind-rig.sh)
#   rig_start_openbox          # the window manager (focus, stacking and grabs need one)
#   rig_shots                  # SHOTS: the screenshot folder (ORBO_SHOTS, or one in the temp folder)
#   rig_set_setting KEY VALUE  # writes a setting into OrboDisplay's private settings (RIG_SETTINGS)
#   rig_wait_window [S]        # waits for the "Orbo Visualizer" window; WIN names it
#   rig_window_shown           # the same, once: true and WIN set when the window is on screen
#   rig_start_client LOG PATTERN COMMAND...  # a helper in the background, up once LOG matches PATTERN
#   rig_wait_for S COMMAND...  # runs COMMAND every 0.1 s until it succeeds; false after S seconds
#   rig_wait_log FILE PATTERN S  # waits until FILE has a line matching PATTERN (every 20 ms)
#   now_ms, pid_alive PID, pid_gone PID, colour_pixels NAME RRGGBB  # clock, liveness, colour count
#   rig_show_on_fail FILE [N]  # fail prints FILE (its last N lines) when it exists; once a file
#   fail MESSAGE               # the one way a test fails: message, logs, exit 1

source "$(dirname "${BASH_SOURCE[0]}")/pam/pam-rig.sh"
source "$(dirname "${BASH_SOURCE[0]}")/polkit/polkit-rig.sh"
source "$(dirname "${BASH_SOURCE[0]}")/logind/logind-rig.sh"

RIG_FAIL_LOGS=()

rig_show_on_fail() {
    local entry
    for entry in "${RIG_FAIL_LOGS[@]:-}"; do
        [ "${entry#*:}" = "$1" ] && return 0
    done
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
    RIG_SETTINGS="$XDG_CONFIG_HOME/Orbo/OrboDisplay.ini" # QSettings names its INI files .ini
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
    rig_wait_for 10 pactl info >/dev/null 2>&1 && return 0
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
    # -noreset: the server would reset when xdpyinfo below, its only client, hangs up, and a
    # client connecting during that reset (openbox, under load) is turned away.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$RIG_DIR/xvfb.display" >"$RIG_DIR/xvfb.log" 2>&1 &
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

rig_start_openbox() {
    openbox --sm-disable >"$RIG_DIR/openbox.log" 2>&1 &
    RIG_PIDS+=("$!")
    # Under load (other checks running beside this one) openbox may take several seconds.
    rig_wait_for 20 rig_wm_running || fail "openbox did not start ($(tail -n 3 "$RIG_DIR/openbox.log" | tr '\n' ' '))"
}

rig_wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

rig_shots() {
    SHOTS="${ORBO_SHOTS:-$RIG_DIR/shots}"
    mkdir -p "$SHOTS"
}

# rig_set_setting KEY VALUE: KEY in the [General] group, every other setting kept.
rig_set_setting() {
    mkdir -p "$(dirname "$RIG_SETTINGS")"
    python3 - "$RIG_SETTINGS" "$1" "$2" <<'PY'
import configparser, sys
path, key, value = sys.argv[1:]
cp = configparser.RawConfigParser()
cp.optionxform = str
cp.read(path)
if not cp.has_section('General'):
    cp.add_section('General')
cp.set('General', key, value)
with open(path, 'w') as f:
    cp.write(f, space_around_delimiters=False)
PY
}

rig_window_shown() {
    WIN="$(xdotool search --onlyvisible --name '^Orbo Visualizer$' 2>/dev/null | head -n 1 || true)"
    [ -n "$WIN" ]
}

rig_wait_window() {
    rig_wait_for "${1:-10}" rig_window_shown || fail "no window titled 'Orbo Visualizer'"
}

# rig_start_client LOG PATTERN COMMAND [ARGS...]: COMMAND in the background (stopped with the
# rig), its output in LOG; false when LOG has no line matching PATTERN within 5 s.
rig_start_client() {
    local log="$1" pattern="$2"
    shift 2
    "$@" >"$log" &
    RIG_PIDS+=("$!")
    rig_wait_for 5 grep -qs -- "$pattern" "$log"
}

rig_wait_for() {
    local tries=$(($1 * 10))
    shift
    for _ in $(seq 1 "$tries"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

rig_wait_log() {
    local deadline=$(($(now_ms) + $3 * 1000))
    while [ "$(now_ms)" -lt "$deadline" ]; do
        grep -q -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.02
    done
    return 1
}

now_ms() { date +%s%3N; }

# Running, and not merely a zombie that a stopped parent cannot reap.
pid_alive() {
    local stat
    stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
    [[ "$stat" != *") Z "* ]]
}
pid_gone() { ! pid_alive "$1"; }

# Pixels of colour RRGGBB in the screenshot SHOTS/NAME.png.
colour_pixels() {
    convert "$SHOTS/$1.png" -alpha off -fill black +opaque "#$2" -fill white -opaque "#$2" \
        -colorspace gray -format '%[fx:mean] %w %h' info: | awk '{ printf "%d\n", $1 * $2 * $3 + 0.5 }'
}
