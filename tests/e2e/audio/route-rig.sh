# Helpers of the routing and play-through checks, sourced after $ORBO_RIG and rig_begin.
#
#   route_host_start BUILD     orbo-route-host in the background, reading commands from a pipe;
#                              ROUTE_PID, ROUTE_STATE (its JSON lines); again after a quit
#   route_send COMMAND         "toggle", "listen" or "quit"
#   route_has TEXT...          the host's latest state contains every TEXT (its keys are sorted)
#   route_wait S TEXT...       waits up to S seconds for them
#   route_no_numbers           fails when a status text shows a number in brackets
#   tone_player SINK HZ        a player of a quiet tone, to SINK ("" for the default output)
#   stream_sinks APP           the sinks of the streams of programs named APP…, sorted
#   monitor_hears SINK [S]     true once SINK's monitor carries sound (within S s, default 5)

route_host_start() {
    ROUTE_STATE="$RIG_DIR/route-host.jsonl"
    rig_show_on_fail "$ROUTE_STATE" 5
    rig_show_on_fail "$RIG_DIR/route-host.log" 30
    rm -f "$RIG_DIR/route-commands"
    mkfifo "$RIG_DIR/route-commands"
    "$1/tests/e2e/audio/orbo-route-host" <"$RIG_DIR/route-commands" >"$ROUTE_STATE" 2>"$RIG_DIR/route-host.log" &
    ROUTE_PID=$!
    RIG_PIDS+=("$ROUTE_PID")
    exec 7>"$RIG_DIR/route-commands" # held open: the host reads until it closes
}

route_send() { echo "$1" >&7; }
route_has() {
    local line fragment
    line="$(tail -n 1 "$ROUTE_STATE" 2>/dev/null)" || return 1
    for fragment in "$@"; do
        [[ "$line" == *"$fragment"* ]] || return 1
    done
}
route_wait() {
    local seconds="$1"
    shift
    rig_wait_for "$seconds" route_has "$@" || fail "the host never showed $* (last: $(tail -n 1 "$ROUTE_STATE"))"
}
route_no_numbers() {
    if grep -E '"(status|outputStatus|problem)":"[^"]*\([^")]*[0-9][^")]*\)' "$ROUTE_STATE"; then
        fail "a status shows a number"
    fi
}

tone_player() {
    local device=()
    [ -n "$1" ] && device=(--device="$1")
    sox -n -t raw -r 48000 -c 2 -e signed -b 16 - synth 600 sine "$2" vol 0.3 2>/dev/null |
        pacat --raw --format=s16le --rate=48000 --channels=2 --client-name="tone $2" "${device[@]}" &
    RIG_PIDS+=("$!")
}

stream_sinks() {
    python3 - "$1" "$(pactl -f json list sinks)" "$(pactl -f json list sink-inputs)" <<'PY'
import json, sys
prefix, sinks, inputs = sys.argv[1], json.loads(sys.argv[2]), json.loads(sys.argv[3])
names = {s["index"]: s["name"] for s in sinks}
print(" ".join(sorted(names.get(i["sink"], "?") for i in inputs
                      if i["properties"].get("application.name", "").startswith(prefix))))
PY
}

monitor_peak() {
    timeout 1 parec --device="$1.monitor" --raw --format=float32le --channels=1 --rate=48000 \
        >"$RIG_DIR/monitor.raw" 2>/dev/null || true
    python3 - "$RIG_DIR/monitor.raw" <<'PY'
import array, sys
data = open(sys.argv[1], "rb").read()
samples = array.array("f")
samples.frombytes(data[: len(data) // 4 * 4])
print(max((abs(s) for s in samples), default=0.0))
PY
}
monitor_loud() { python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) > 0.05 else 1)' "$(monitor_peak "$1")"; }
monitor_hears() { rig_wait_for "${2:-5}" monitor_loud "$1"; }
