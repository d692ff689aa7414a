#!/usr/bin/env bash
# The audio server killed (-9) and started again, round after round, under OrboDisplay and
# `orbo-tool listen` running beside it: both must live through every round, and both must be
# listening again after the last one. Between a kill and the restart, and between a restart
# and the next kill, a random gap, so that kills land anywhere in the programs' way back
# (the reconnect, the device list, the capture stream being made, play-through starting).
#
# Some rounds begin with a silent phase: the tone stops until OrboDisplay has heard nothing for
# 10 s and meters the speakers' monitor for the silence advice; the kill then lands while that
# meter is being made, while it runs with the advice shown (music on the speakers), or just
# after the tone came back and it was stopped.
#
# Usage: restart-soak.sh BUILD_DIR
#   ORBO_SOAK_ROUNDS   rounds (48)
#   ORBO_SOAK_GAP_MS   longest gap, both kinds, in ms (1000); each gap is uniform from 0
#   ORBO_SOAK_HOGS     busy processes (nice 19) beside the run, to load the machine (0)
#   ORBO_SOAK_SILENT   every how many rounds one begins silent (16; 0: none)
#   ORBO_SOAK_SEED     seed of the gaps (random), printed so that a run can be repeated
#   RIG_KEEP=1         keep the rig's folder: logs, sanitizer reports and core files
#
# A crash leaves its core file in the rig's folder (cores/), a sanitizer its report (*.log.*).
# At the end both programs are asked to quit, so that reports made at exit are seen too.
set -euo pipefail
build="$(cd "$1" && pwd)"
rounds="${ORBO_SOAK_ROUNDS:-48}"
gap_ms="${ORBO_SOAK_GAP_MS:-1000}"
hogs="${ORBO_SOAK_HOGS:-0}"
silent_every="${ORBO_SOAK_SILENT:-16}"
seed="${ORBO_SOAK_SEED:-$$}"
RANDOM="$seed"
echo "seed $seed, $rounds rounds, gaps 0-$gap_ms ms, $hogs hogs, silent every $silent_every"
source "$ORBO_RIG"
rig_begin
rig_start_xvfb 1280x800

cores="$RIG_DIR/cores"
mkdir -p "$cores"
ulimit -c unlimited
# Sanitized builds: a report ends the process (and leaves a core), into a file of its own.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:abort_on_error=1:disable_coredump=0:log_path=$RIG_DIR/asan.log"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-}:print_stacktrace=1:log_path=$RIG_DIR/ubsan.log"
export TSAN_OPTIONS="${TSAN_OPTIONS:-}:log_path=$RIG_DIR/tsan.log"
export QT_LOGGING_RULES="orbo.audio*.info=true"
# Under AddressSanitizer OrboDisplay draws with the raster canvas. Its OpenGL context is made on
# the canvas's start-up thread, and Qt ties the context's share group to that thread: when the
# context goes at quit, the group's deleteLater() is an event for a thread that has finished,
# and the group, its event and what they hold are reported as leaks at exit, with stacks that
# end in the driver. ThreadSanitizer builds keep the OpenGL canvas.
if grep -q "^ORBO_SANITIZE:STRING=address" "$build/CMakeCache.txt" 2>/dev/null; then
    export ORBO_CANVAS=raster
fi

for _ in $(seq 1 "$hogs"); do
    nice -n 19 bash -c 'while :; do :; done' &
    RIG_PIDS+=("$!")
done

sink() { echo "module-null-sink sink_name=$1 rate=48000 channels=2 sink_properties=\"device.description='$2'\""; }
# A tone into a sink, until the server goes or the player is stopped.
play_tone() { # SINK FREQUENCY
    sox -n -r 48000 -c 2 -b 16 -e signed -t raw - synth 600 sine "$2" gain -12 2>/dev/null |
        pacat --device="$1" --rate=48000 --channels=2 --format=s16le 2>/dev/null &
    RIG_PIDS+=("$!")
    tone_pid=$!
}
stop_tone() { kill "$tone_pid" 2>/dev/null || true; }
start_server() { # [late]
    if [ "${1:-}" = late ]; then
        # As on a desktop: the server answers with only its stand-in sink, and the real ones
        # come a moment later (the stand-in then goes), while the programs are on their way back.
        rig_start_pulse || fail "the audio server did not start"
        pause_short
        rig_null_sink orbo_stereo "Orbo Stereo" || true
        rig_null_sink speakers Speakers || true
    else
        # The sinks come with the server, so that a client may find them the moment it
        # connects and a kill can land anywhere in its way back.
        rig_start_pulse "$(sink orbo_stereo "Orbo Stereo")" "$(sink speakers Speakers)" ||
            fail "the audio server did not start"
    fi
    # The speakers are the default output, whose monitor the silence advice meters.
    pactl set-default-sink speakers 2>/dev/null || true
    # A tone into the loopback sink, so that capture and play-through carry sound.
    play_tone orbo_stereo 1000
}
kill_server() {
    kill -KILL "$RIG_PULSE_PID"
    wait "$RIG_PULSE_PID" 2>/dev/null || true
    RIG_PULSE_PID=""
}
sleep_ms() { sleep "$(awk -v ms="$1" 'BEGIN { printf "%.3f", ms / 1000 }')"; }
pause_random() { sleep_ms $((RANDOM % (gap_ms + 1))); }
pause_short() { sleep_ms $((RANDOM % 300)); }

start_server
rig_set_setting outputDeviceName Speakers
app_log="$RIG_DIR/app.log"
tool_log="$RIG_DIR/listen.jsonl"
rig_show_on_fail "$app_log" 30
# The processes run in the cores folder, where a crash leaves its core file.
(cd "$cores" && exec "$build/app/OrboDisplay" >"$app_log" 2>&1) &
app_pid=$!
RIG_PIDS+=("$app_pid")
(cd "$cores" && exec "$build/tools/orbo-tool" listen --json --interval 0.2 --seconds 86400 \
    >"$tool_log" 2>"$RIG_DIR/listen.err") &
tool_pid=$!
RIG_PIDS+=("$tool_pid")

lines() { grep -c -- "$1" "$app_log" || true; }
listening_lines() { lines "orbo.audio: listening to"; }
metering_lines() { lines "orbo.audio: metering Monitor of Speakers"; }
advice_lines() { lines "orbo.audio: No sound from"; }
stopped_lines() { lines "orbo.audio: stopped metering"; }
connected_lines() { grep -c "orbo.audio.pulse: connected to" "$app_log" || true; }
# Waits (up to 3 s, in 10 ms steps) until OrboDisplay has connected more often than $1.
chase_reconnect() {
    local deadline=$(($(now_ms) + 3000))
    while [ "$(connected_lines)" -le "$1" ] && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.01; done
}
app_listens_again() { [ "$(listening_lines)" -gt "$1" ]; }
# Waits (up to $3 ms, in 10 ms steps) until the count $1 of log lines exceeds $2.
chase_lines() {
    local deadline=$(($(now_ms) + $3))
    while [ "$("$1")" -le "$2" ] && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.01; done
    [ "$("$1")" -gt "$2" ]
}
# The tone stops until OrboDisplay meters the speakers' monitor (10 to 10.5 s later); the kill
# lands around the meter's start (in the look-ups before it, while it is being made, or just
# after), while it runs with the advice shown, or just after the tone came back and stopped it.
silent_phase() { # ROUND LISTENING_LINES_BEFORE_THE_LAST_KILL
    local kind=$((($1 / silent_every) % 3)) metering advice stopped
    rig_wait_for 30 app_listens_again "$2" || fail "OrboDisplay did not listen again before round $1"
    metering=$(metering_lines) advice=$(advice_lines) stopped=$(stopped_lines)
    stop_tone
    if [ "$kind" -eq 0 ]; then
        sleep_ms 9700
        chase_lines metering_lines "$metering" $((RANDOM % 1000)) || true
    else
        chase_lines metering_lines "$metering" 30000 || fail "round $1: no meter after 30 s of silence"
    fi
    case "$kind" in
    1)
        play_tone speakers 440
        chase_lines advice_lines "$advice" 15000 || fail "round $1: no advice with music on the speakers"
        pause_short
        ;;
    2)
        play_tone orbo_stereo 1000
        chase_lines stopped_lines "$stopped" 15000 || fail "round $1: the meter went on with sound back"
        sleep_ms $((RANDOM % 100))
        ;;
    esac
    echo "round $1: silent phase $kind, meter $(metering_lines), advice $(advice_lines)"
}
tool_listens() { tail -n 1 "$tool_log" | grep -q '"running":true,.*"status":""'; }
alive_or_fail() {
    local what
    for what in "OrboDisplay:$app_pid" "orbo-tool:$tool_pid"; do
        pid_alive "${what#*:}" && continue
        wait "${what#*:}" 2>/dev/null && rc=0 || rc=$?
        ls -l "$cores" >&2
        cat "$RIG_DIR"/*san.log.* >&2 2>/dev/null || true
        fail "${what%%:*} died in round $1 (exit $rc)"
    done
}
rig_wait_for 30 app_listens_again 0 || fail "OrboDisplay never started listening"
rig_wait_for 30 tool_listens || fail "orbo-tool never started listening"

began=$(now_ms)
before=0
for round in $(seq 1 "$rounds"); do
    last_before=$before
    before=$(listening_lines)
    connected=$(connected_lines)
    if [ "$silent_every" -gt 0 ] && [ $((round % silent_every)) -eq $((silent_every / 2)) ]; then
        silent_phase "$round" "$last_before"
        before=$(listening_lines)
    fi
    kill_server
    pause_random
    # Every third round the sinks come after the server.
    if [ $((round % 3)) -eq 0 ]; then start_server late; else start_server; fi
    if [ $((round % 2)) -eq 1 ]; then
        # Every other kill lands within 0.2 s after OrboDisplay is back: in its device list,
        # its capture stream being made, or play-through starting.
        chase_reconnect "$connected"
        sleep_ms $((RANDOM % 200))
    else
        pause_random
    fi
    alive_or_fail "$round"
    # Now and then (and after the last round), both must be back before the next kill.
    if [ $((round % 10)) -eq 0 ] || [ "$round" -eq "$rounds" ]; then
        rig_wait_for 30 app_listens_again "$before" || fail "OrboDisplay did not listen again in round $round"
        rig_wait_for 30 tool_listens || fail "orbo-tool did not listen again in round $round"
        echo "round $round: both listening ($(( ($(now_ms) - began) / 1000 )) s)"
    fi
done
alive_or_fail "$rounds"
# A clean quit (SIGTERM, which both programs take as a quit), so that what the sanitizers check
# at exit (leaks; threads and locks left behind) runs too and reports like the rest.
quit_faults=""
quit_cleanly() { # NAME PID
    local rc
    kill -TERM "$2"
    if ! rig_wait_for 60 pid_gone "$2"; then
        quit_faults+="$1 did not quit within 60 s of SIGTERM. "
        return
    fi
    wait "$2" && rc=0 || rc=$?
    [ "$rc" -eq 0 ] || quit_faults+="$1 ended with exit $rc when asked to quit. "
}
quit_cleanly OrboDisplay "$app_pid"
quit_cleanly orbo-tool "$tool_pid"
if ls "$RIG_DIR"/*san.log.* >/dev/null 2>&1; then
    cat "$RIG_DIR"/*san.log.* >&2
    fail "a sanitizer reported"
fi
[ -z "$quit_faults" ] || fail "$quit_faults"
echo "PASS: $rounds rounds"
