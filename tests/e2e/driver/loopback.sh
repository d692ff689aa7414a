#!/usr/bin/env bash
# End to end: orbo-loopback publishes "Orbo Stereo" on a private PulseAudio server; a 440 Hz
# tone played into its sink comes out of its source at 440 Hz and full level, in real time.
# Usage: loopback.sh BUILD_DIR   (ORBO_RIG names tests/e2e/rig.sh)
set -euo pipefail
build="$1"
source "$ORBO_RIG"
host="$build/driver/host/orbo-loopback"

rig_begin
rig_show_on_fail "$RIG_DIR/loopback.log"
rig_start_pulse

# Without a server it says so and fails.
if PULSE_SERVER="unix:$RIG_DIR/nothing-here" "$host" >"$RIG_DIR/noserver.log" 2>&1; then
    fail "started without an audio server"
fi
grep -q "no audio server is running" "$RIG_DIR/noserver.log" || fail "unclear message: $(cat "$RIG_DIR/noserver.log")"

start_host() {
    "$host" "$@" >"$RIG_DIR/loopback.log" 2>&1 &
    host_pid=$!
    for _ in $(seq 1 50); do
        pactl list short sources 2>/dev/null | grep -q "orbo_stereo_input" && return 0
        kill -0 "$host_pid" 2>/dev/null || fail "orbo-loopback exited early"
        sleep 0.1
    done
    fail "the device did not appear"
}

stop_host() {
    kill -TERM "$host_pid"
    local rc=0
    wait "$host_pid" || rc=$?
    [ "$rc" -eq 0 ] || fail "orbo-loopback exited with $rc on SIGTERM"
}

description_of() { # KIND NAME
    pactl list "$1" | awk -v name="$2" '$1 == "Name:" { found = ($2 == name) } found && $1 == "Description:" { sub(/^[ \t]*Description: /, ""); print; exit }'
}

start_host
[ "$(description_of sinks orbo_stereo)" = "Orbo Stereo" ] || fail "sink description"
[ "$(description_of sources orbo_stereo_input)" = "Orbo Stereo" ] || fail "source description"
pactl list short sinks | grep -q "orbo_stereo.*float32le 2ch 48000Hz" || fail "sink format: $(pactl list short sinks)"

# A second instance refuses to start.
if "$host" >"$RIG_DIR/second.log" 2>&1; then fail "a second instance started"; fi
grep -q "already running" "$RIG_DIR/second.log" || fail "second instance message: $(cat "$RIG_DIR/second.log")"

# The tone: 440 Hz at 0.9 on both channels, 3 s, 32-bit float.
sox -n -r 48000 -c 2 -e floating-point -b 32 "$RIG_DIR/tone.wav" synth 3 sine 440 vol 0.9
parec -d orbo_stereo_input --format=float32le --rate=48000 --channels=2 --raw >"$RIG_DIR/captured.raw" &
parec_pid=$!
sleep 0.3
started=$(date +%s.%N)
paplay -d orbo_stereo "$RIG_DIR/tone.wav"
finished=$(date +%s.%N)
sleep 0.3
kill "$parec_pid"
wait "$parec_pid" || true

# Paced in real time: a 3 s tone takes 3 s to pass, not as long as it takes to copy it.
awk -v a="$started" -v b="$finished" 'BEGIN { exit !(b - a >= 2.9) }' ||
    fail "the tone passed in $(awk -v a="$started" -v b="$finished" 'BEGIN { print b - a }') s"

# Measure 2 s from the tone's onset, each channel on its own. The RMS of the quietest
# 10 ms window shows a gap: the tone's RMS is -3.9 dB, a lost 10 ms block drops it below -6.9 dB.
for channel in 1 2; do
    sox -t raw -r 48000 -e floating-point -b 32 -c 2 "$RIG_DIR/captured.raw" -n remix "$channel" \
        silence 1 0.001 1% trim 0 2 stat stats -w 0.01 2>"$RIG_DIR/stat$channel.txt" ||
        fail "sox could not read the capture"
    frequency=$(awk '/Rough[ \t]+frequency/ { print $3 }' "$RIG_DIR/stat$channel.txt")
    maximum=$(awk '/Maximum amplitude/ { print $3 }' "$RIG_DIR/stat$channel.txt")
    length=$(awk '/Length \(seconds\)/ { print $3 }' "$RIG_DIR/stat$channel.txt")
    trough=$(awk '/RMS Tr dB/ { print $4 }' "$RIG_DIR/stat$channel.txt")
    echo "channel $channel: ${frequency} Hz, peak ${maximum}, quietest 10 ms ${trough} dB, ${length} s"
    awk -v l="$length" 'BEGIN { exit !(l >= 1.99) }' || fail "channel $channel: only $length s of tone arrived"
    awk -v f="$frequency" 'BEGIN { exit !(f >= 436 && f <= 444) }' || fail "channel $channel: $frequency Hz"
    awk -v m="$maximum" 'BEGIN { exit !(m >= 0.89 && m <= 0.91) }' || fail "channel $channel: peak $maximum"
    awk -v t="$trough" 'BEGIN { exit !(t >= -6) }' || fail "channel $channel: a gap in the tone ($trough dB)"
done

# The visualizer's model picks the device by its name at start-up and hears the tone in it.
paplay -d orbo_stereo "$RIG_DIR/tone.wav" &
player_pid=$!
sleep 0.5
"$build/tools/orbo-tool" listen --json --seconds 1.5 --interval 0.25 >"$RIG_DIR/listen.jsonl" ||
    fail "orbo-tool listen failed"
wait "$player_pid"
head -1 "$RIG_DIR/listen.jsonl" | grep -q '"input":"Orbo Stereo"' || fail "model chose: $(head -1 "$RIG_DIR/listen.jsonl")"
head -1 "$RIG_DIR/listen.jsonl" | grep -q '"reason":"preferred"' || fail "model's reason: $(head -1 "$RIG_DIR/listen.jsonl")"
grep -o '"peakHz":[0-9.]*' "$RIG_DIR/listen.jsonl" | cut -d: -f2 |
    awk '$1 >= 425 && $1 <= 446 { found = 1 } END { exit !found }' ||
    fail "the model did not hear 440 Hz: $(cat "$RIG_DIR/listen.jsonl")"

stop_host
pactl list short modules | grep -q "module-pipe" && fail "pipe modules left loaded"
ls "$XDG_RUNTIME_DIR/orbo-loopback/"*.fifo >/dev/null 2>&1 && fail "pipes left behind"

# --rate goes through the driver's rate change; the rate is stored and used on the next start.
start_host --rate 96000
pactl list short sinks | grep -q "orbo_stereo.*96000Hz" || fail "--rate 96000 ignored: $(pactl list short sinks)"
stop_host
grep -q "SampleRate=96000" "$XDG_CONFIG_HOME/orbo-loopback/plugin-storage.ini" || fail "rate not stored"
start_host
pactl list short sinks | grep -q "orbo_stereo.*96000Hz" || fail "stored rate not used"
stop_host
if "$host" --rate 44000 >"$RIG_DIR/badrate.log" 2>&1; then fail "accepted --rate 44000"; fi

# A stored rate that is not one of the device's rates is ignored: the device runs at 48 kHz.
printf '[General]\nSampleRate=12345\n' >"$XDG_CONFIG_HOME/orbo-loopback/plugin-storage.ini"
start_host
pactl list short sinks | grep -q "orbo_stereo.*48000Hz" || fail "invalid stored rate used: $(pactl list short sinks)"
stop_host

# Another program's device under the same name: refuse and leave it alone.
rig_null_sink orbo_stereo "Someone else"
if "$host" >"$RIG_DIR/taken.log" 2>&1; then fail "started over an existing orbo_stereo sink"; fi
grep -q "already has a sink" "$RIG_DIR/taken.log" || fail "taken-name message: $(cat "$RIG_DIR/taken.log")"
[ "$(description_of sinks orbo_stereo)" = "Someone else" ] || fail "the other sink was touched"
pactl unload-module module-null-sink

# The server going away: the host says so, stops with an error and removes its pipes.
start_host
rig_stop_pulse
rc=0
timeout 10 tail --pid="$host_pid" -f /dev/null || fail "orbo-loopback kept running without a server"
wait "$host_pid" || rc=$?
[ "$rc" -eq 1 ] || fail "exit code $rc after the server went away"
grep -q "audio server went away" "$RIG_DIR/loopback.log" || fail "no message when the server went away"
ls "$XDG_RUNTIME_DIR/orbo-loopback/"*.fifo >/dev/null 2>&1 && fail "pipes left behind after the server went away"

echo "PASS"
