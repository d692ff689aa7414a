#!/usr/bin/env bash
# orbo-tool listen: a one-line error and exit code 2 without a server or for an unknown
# input; the user's settings read but never written; and, against a server killed
# mid-capture and started again, a status text during the outage, a process that keeps
# answering, and capture that resumes by itself.
set -euo pipefail
build="$1"
tool="$build/tools/orbo-tool"
source "$ORBO_RIG"
rig_begin

last_line() { tail -n 1 "$out"; }
lines() { wc -l < "$out"; }

# 1. No server at all.
export PULSE_SERVER="unix:$RIG_DIR/no-server"
set +e
"$tool" listen --seconds 1 >"$RIG_DIR/none.out" 2>"$RIG_DIR/none.err"
rc=$?
set -e
[ "$rc" -eq 2 ] || fail "exit code $rc without a server, expected 2"
[ "$(wc -l < "$RIG_DIR/none.err")" -eq 1 ] || fail "error is not one line: $(cat "$RIG_DIR/none.err")"
grep -q "cannot reach the audio server" "$RIG_DIR/none.err" || fail "unclear error: $(cat "$RIG_DIR/none.err")"
echo "no server: $(cat "$RIG_DIR/none.err")"

# 2. The user's settings name an input that is gone: the tool chooses another for itself
# but leaves the file alone; an unknown --device is refused.
rig_start_pulse
rig_null_sink orbo_stereo "Orbo Stereo"
conf="$RIG_SETTINGS"
mkdir -p "$(dirname "$conf")"
printf '[General]\ninputDeviceName=Monitor of Orbo Stereo\n' >"$conf"
"$tool" listen --json --seconds 0.2 >"$RIG_DIR/stored.jsonl"
head -n 1 "$RIG_DIR/stored.jsonl" | grep -q '"reason":"stored"' || fail "the stored input was not read"
printf '[General]\ninputDeviceName=Gone Interface\n' >"$conf"
cp "$conf" "$RIG_DIR/conf.before"
"$tool" listen --json --seconds 0.3 >"$RIG_DIR/first.jsonl"
head -n 1 "$RIG_DIR/first.jsonl" | grep -q '"input":"Monitor of Orbo Stereo","reason":"preferred"' ||
    fail "unexpected choice: $(head -n 1 "$RIG_DIR/first.jsonl")"
cmp -s "$conf" "$RIG_DIR/conf.before" || fail "listen wrote the user's settings"
set +e
"$tool" listen --device "No Such Input" --seconds 0.3 >/dev/null 2>"$RIG_DIR/nodev.err"
rc=$?
set -e
[ "$rc" -eq 2 ] && grep -q "no input named 'No Such Input'" "$RIG_DIR/nodev.err" ||
    fail "unknown --device: exit $rc, $(cat "$RIG_DIR/nodev.err")"
echo "settings untouched; unknown device: $(cat "$RIG_DIR/nodev.err")"

# 3. Capturing a tone.
start_tone() {
    sox -n -r 48000 -c 2 -b 16 -e signed -t raw - synth 60 sine 1000 gain -6 2>/dev/null |
        pacat --device=orbo_stereo --rate=48000 --channels=2 --format=s16le --latency-msec=20 2>/dev/null &
}
out="$RIG_DIR/listen.jsonl"
rig_show_on_fail "$out" 5
"$tool" listen --json --interval 0.1 --seconds 60 >"$out" 2>"$RIG_DIR/listen.err" &
tool_pid=$!
trap 'kill "$tool_pid" 2>/dev/null || true; rig_stop' EXIT
start_tone
samples() { last_line | sed -n 's/.*"samples":\([0-9]*\).*/\1/p'; }
# The tone fills the latest 4096 samples: at least 8192 new ones since the mark, so that the
# ring's history from before an outage cannot pass for fresh capture.
mark=0
hears_tone() {
    last_line | grep -q '"peakBand":79' && last_line | grep -q '"running":true,.*"status":""' &&
        [ "$(samples)" -gt $(( mark + 8192 )) ]
}
rig_wait_for 10 hears_tone || fail "the tone never showed up"
echo "capturing: $(last_line)"

for signal in KILL TERM; do
    # 4. The server dies mid-capture.
    kill "-$signal" "$RIG_PULSE_PID"
    wait "$RIG_PULSE_PID" 2>/dev/null || true
    RIG_PULSE_PID=""
    lost() { last_line | grep -q '"status":"Could not listen to Monitor of Orbo Stereo: the audio server went away'; }
    rig_wait_for 3 lost || fail "no status after SIG$signal"
    # In words: the server's own text, never its error number.
    last_line | grep -q '"status":"[^"]*([^")]*[0-9][^")]*)' && fail "a number in the status: $(last_line)"
    kill -0 "$tool_pid" || fail "orbo-tool died with the server"
    before=$(lines)
    sleep 1
    [ $(( $(lines) - before )) -ge 5 ] || fail "orbo-tool stopped answering while the server is away"
    echo "server gone (SIG$signal): $(last_line)"

    # 5. The server comes back, with the loopback sink: capture resumes without help.
    mark=$(samples)
    rig_start_pulse
    rig_null_sink orbo_stereo "Orbo Stereo"
    start_tone
    rig_wait_for 10 hears_tone || fail "capture did not resume after SIG$signal"
    echo "resumed: $(last_line)"
done

kill "$tool_pid"
wait "$tool_pid" 2>/dev/null || true
echo "PASS"
