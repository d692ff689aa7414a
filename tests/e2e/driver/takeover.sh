#!/usr/bin/env bash
# End to end: orbo-loopback after a kill -9 and across restarts of the audio server.
# A host killed while a player plays leaves its pipe modules loaded and the player stuck; the
# next host removes those modules (they carry its own pipe paths), publishes "Orbo Stereo"
# once, and the player finishes. With --wait-for-server the host outlives the audio server
# and publishes the device again when the server is back.
# Usage: takeover.sh BUILD_DIR   (ORBO_RIG names tests/e2e/rig.sh)
set -euo pipefail
build="$1"
source "$ORBO_RIG"
host="$build/driver/host/orbo-loopback"

fail() { echo "FAIL: $*" >&2; cat "$RIG_DIR"/host*.log >&2 2>/dev/null || true; exit 1; }

rig_begin
rig_start_pulse

# start_host LOG [ARGS...]: starts orbo-loopback and waits until it has published the device
# (its own word, since a killed host's device is still listed until the new one takes over).
start_host() {
    host_log="$RIG_DIR/$1"
    shift
    "$host" "$@" >"$host_log" 2>&1 &
    host_pid=$!
    wait_for_device || fail "the device did not appear ($host_log)"
}
wait_for_device() { # [N]: waits until the host's log tells of its Nth publication (default 1)
    for _ in $(seq 1 100); do
        [ "$(grep -c '^orbo.loopback: publishing' "$host_log" || true)" -ge "${1:-1}" ] && return 0
        kill -0 "$host_pid" 2>/dev/null || fail "orbo-loopback exited early: $(cat "$host_log")"
        sleep 0.1
    done
    return 1
}
count_described() { # KIND: how many sinks or sources are described "Orbo Stereo"
    pactl list "$1" | grep -c "Description: Orbo Stereo$" || true
}
pipe_modules() { pactl list short modules | grep -c "module-pipe-" || true; }
peak_of_source() { # records 1 s from the loopback source; prints the peak amplitude
    timeout 1 parec -d orbo_stereo_input --format=float32le --rate=48000 --channels=2 --raw \
        >"$RIG_DIR/peak.raw" || true
    sox -t raw -r 48000 -e floating-point -b 32 -c 2 "$RIG_DIR/peak.raw" -n stat 2>&1 |
        awk '/Maximum amplitude/ { print $3 }'
}

sox -n -r 48000 -c 2 -e floating-point -b 32 "$RIG_DIR/tone.wav" synth 8 sine 440 vol 0.9

# --- kill -9 during playback, then a second start ---------------------------------------
start_host host1.log
paplay -d orbo_stereo "$RIG_DIR/tone.wav" &
player_pid=$!
sleep 1
kill -9 "$host_pid"
wait "$host_pid" 2>/dev/null || true
[ "$(pipe_modules)" = 2 ] || fail "expected the killed host's two modules, found $(pipe_modules)"

start_host host2.log
[ "$(pipe_modules)" = 2 ] || fail "$(pipe_modules) pipe modules after the second start"
[ "$(count_described sinks)" = 1 ] || fail "$(count_described sinks) sinks named Orbo Stereo"
[ "$(pactl list short sources | grep -c 'orbo_stereo_input')" = 1 ] || fail "the source is there twice"
grep -q "left behind by a host that was killed" "$RIG_DIR/host2.log" || fail "no word of the stale modules"

# The player that was writing goes on into the new device and finishes.
peak="$(peak_of_source)"
echo "after the takeover: the player's tone comes back at peak $peak"
awk -v p="$peak" 'BEGIN { exit !(p >= 0.85) }' || fail "the player's sound does not reach the new device (peak $peak)"
rc=0
timeout 20 tail --pid="$player_pid" -f /dev/null || fail "the player is still stuck"
wait "$player_pid" || rc=$?
[ "$rc" = 0 ] || fail "the player ended with exit code $rc"

kill -TERM "$host_pid"
wait "$host_pid" || fail "the second host did not stop cleanly"
[ "$(pipe_modules)" = 0 ] || fail "modules left after a clean stop"

# --- --wait-for-server across a restart of the audio server -------------------------------
start_host host3.log --wait-for-server
rig_stop_pulse
sleep 2
kill -0 "$host_pid" 2>/dev/null || fail "--wait-for-server: the host stopped with the server"
grep -q "waiting for it to come back" "$RIG_DIR/host3.log" || fail "--wait-for-server: no word of waiting"
rig_start_pulse
wait_for_device 2 || fail "--wait-for-server: the device did not come back after the server restarted"
[ "$(count_described sinks)" = 1 ] || fail "$(count_described sinks) sinks after the server restarted"
paplay -d orbo_stereo "$RIG_DIR/tone.wav" &
player_pid=$!
sleep 0.5
peak="$(peak_of_source)"
echo "after the server restart: peak $peak"
awk -v p="$peak" 'BEGIN { exit !(p >= 0.85) }' || fail "no sound through the device after the restart (peak $peak)"
kill "$player_pid" 2>/dev/null || true
wait "$player_pid" 2>/dev/null || true

# A stop signal while it waits for a server ends it at once, with success.
rig_stop_pulse
sleep 1
kill -TERM "$host_pid"
rc=0
timeout 5 tail --pid="$host_pid" -f /dev/null || fail "--wait-for-server: SIGTERM while waiting did not stop it"
wait "$host_pid" || rc=$?
[ "$rc" = 0 ] || fail "--wait-for-server: exit code $rc on SIGTERM while waiting"

# Started before the server, it waits for it.
host_log="$RIG_DIR/host4.log"
"$host" --wait-for-server >"$host_log" 2>&1 &
host_pid=$!
sleep 1
kill -0 "$host_pid" 2>/dev/null || fail "--wait-for-server: gave up without a server"
rig_start_pulse
wait_for_device || fail "--wait-for-server: the device did not appear once the server started"
kill -TERM "$host_pid"
wait "$host_pid" || fail "the waiting host did not stop cleanly"

# Someone unloads the device's sink while the server stays: the host says so, removes the
# rest and fails (the unit then starts it again); it does not wait for a server that is there.
start_host host5.log --wait-for-server
pactl unload-module "$(pactl list short modules | awk '$2 == "module-pipe-sink" { print $1 }')"
rc=0
timeout 10 tail --pid="$host_pid" -f /dev/null || fail "the host went on without its sink"
wait "$host_pid" || rc=$?
[ "$rc" = 1 ] || fail "exit code $rc after the sink was unloaded"
grep -q "pipes were closed by the audio server" "$host_log" || fail "no word of the unloaded sink"
[ "$(pipe_modules)" = 0 ] || fail "the source was left loaded"

echo "PASS"
