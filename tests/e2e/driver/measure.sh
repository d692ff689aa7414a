#!/usr/bin/env bash
# Measures orbo-loopback on a private PulseAudio server: the latency it adds from what the
# "Orbo Stereo" sink renders to what its source delivers (clicks, 2 per second), and its
# CPU share while a 10 s stereo 48 kHz tone passes through. Prints figures; checks nothing.
# Usage: tests/e2e/driver/measure.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
source "$(dirname "$0")/../rig.sh"
rig_begin
rig_start_pulse
"$build/driver/host/orbo-loopback" >"$RIG_DIR/loopback.log" 2>&1 &
host_pid=$!
for _ in $(seq 1 50); do pactl list short sources | grep -q orbo_stereo_input && break; sleep 0.1; done

# Ten clicks (2 ms of a 1 kHz square wave at 0.9), half a second apart.
clicks=10
sox -n -r 48000 -c 2 -e floating-point -b 32 "$RIG_DIR/click.wav" synth 0.002 square 1000 vol 0.9 pad 0.25 0.248
parts=()
for _ in $(seq 1 $clicks); do parts+=("$RIG_DIR/click.wav"); done
sox "${parts[@]}" "$RIG_DIR/clicks.wav"
"$build/tests/driver/orbo-loopback-latency-probe" 7 "$clicks" &
probe_pid=$!
sleep 0.5
paplay -d orbo_stereo "$RIG_DIR/clicks.wav"
wait "$probe_pid"

# CPU share over a 10 s tone: user + system ticks of orbo-loopback and of the server.
sox -n -r 48000 -c 2 -e floating-point -b 32 "$RIG_DIR/tone.wav" synth 10 sine 440 vol 0.9
parec -d orbo_stereo_input --format=float32le --rate=48000 --channels=2 --raw >/dev/null &
parec_pid=$!
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
before_host=$(ticks "$host_pid"); before_server=$(ticks "$RIG_PULSE_PID"); t0=$(date +%s.%N)
paplay -d orbo_stereo "$RIG_DIR/tone.wav"
after_host=$(ticks "$host_pid"); after_server=$(ticks "$RIG_PULSE_PID"); t1=$(date +%s.%N)
kill "$parec_pid"; wait "$parec_pid" || true
awk -v h0="$before_host" -v h1="$after_host" -v s0="$before_server" -v s1="$after_server" \
    -v t0="$t0" -v t1="$t1" -v hz="$hz" 'BEGIN {
        wall = t1 - t0
        printf "10 s stereo 48 kHz tone passed in %.2f s; CPU of one core: orbo-loopback %.2f %%, PulseAudio server %.2f %%\n",
            wall, 100 * (h1 - h0) / hz / wall, 100 * (s1 - s0) / hz / wall }'
kill -TERM "$host_pid"; wait "$host_pid" || true
tail -1 "$RIG_DIR/loopback.log"
