#!/usr/bin/env bash
# A mouse jitter (moves of 1 or 2 pixels) never ends the screen saver, whichever of its two
# watches (the input handler, the activity poll) sees it first: twenty jitters in each of
# three runs without a password leave it running, and twenty more with a password never open
# the card. A real move of the mouse still ends it, or opens the card.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/unlock-rig.sh"
unlock_setup "$1"

# Twenty moves of 1 or 2 pixels (|dx| + |dy| under 3), 30 to 300 ms apart, each one there and
# the next one back, so that the pointer never strays more than 2 pixels from where it was.
MOVES=("1 0" "0 1" "1 1" "1 -1" "2 0" "0 2")
jitter() {
    local move dx dy
    for _ in $(seq 1 10); do
        move="${MOVES[$((RANDOM % ${#MOVES[@]}))]}"
        dx="${move% *}" dy="${move#* }"
        xdotool mousemove_relative -- "$dx" "$dy"
        sleep "$(printf '0.%03d' $((RANDOM % 271 + 30)))"
        xdotool mousemove_relative -- "$((-dx))" "$((-dy))"
        sleep "$(printf '0.%03d' $((RANDOM % 271 + 30)))"
    done
}

start_saver() {
    xdotool mousemove 640 360
    kill -USR2 "$HOST_PID"
    saver_wait active 1 5
    sleep 2.3 # past the input grace (1.5 s) and the activity poll's (2 s)
}

rig_set_setting saverRequirePassword false
unlock_start_host
ends=0
for run in 1 2 3; do
    start_saver
    jitter
    sleep 0.6 # two more ticks of the activity poll
    if [ "$(saver_status active)" = 1 ]; then
        echo "run $run: twenty jitters, the saver goes on"
        xdotool mousemove_relative -- 12 0
        saver_wait active 0 3
    else
        echo "run $run: the jitter ended the saver"
        ends=$((ends + 1))
    fi
    sleep 0.5
done
[ "$ends" = 0 ] || fail "a jitter of 1 or 2 pixels ended the saver in $ends of 3 runs"
echo "no jitter ended the password-free saver; a move of 12 pixels did"

kill -9 "$HOST_PID"
wait "$HOST_PID" 2>/dev/null || true
rig_set_setting saverRequirePassword true
unlock_start_host
xdotool mousemove 640 360 # where the saver starts: a move from there is judged from there
unlock_lock
jitter
sleep 0.6
[ "$(saver_status prompt)" = 0 ] || fail "a jitter opened the card"
[ "$(saver_status active)" = 1 ] || fail "a jitter ended the locked saver"
xdotool mousemove_relative -- 12 0
saver_wait prompt 1 3
unlock_type "$ORBO_TEST_PASSWORD"
saver_wait active 0 5
echo "no jitter opened the card; a move of 12 pixels did"
