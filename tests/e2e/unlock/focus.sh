#!/usr/bin/env bash
# Focus theft while the card is up: another X client sets the input focus to its own window;
# within 0.5 s the kiosk has the X focus back, the card's field has the keyboard, and typing
# reaches the field, not the thief.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/unlock-rig.sh"
unlock_setup "$1"
rig_start_client "$RIG_DIR/thief.log" '^ready' "$EVENT_LOG" 100 100 600 400 "$DESKTOP" || true
thief="$(sed -n 's/^ready //p' "$RIG_DIR/thief.log")"
[ -n "$thief" ] || fail "the second client did not start"
unlock_start_host
unlock_lock
unlock_open_card
kiosk="$(xdotool getwindowfocus)"
inputs_before="$(grep -c '^input' "$RIG_DIR/thief.log" || true)"

worst=0
for round in 1 2 3; do
    stolen_at="$(now_ms)"
    xdotool windowfocus "$((thief))"
    [ "$(xdotool getwindowfocus)" = "$((thief))" ] || echo "round $round: the theft itself did not take (focus on $(xdotool getwindowfocus))"
    back=""
    while [ $(($(now_ms) - stolen_at)) -lt 3000 ]; do
        if [ "$(xdotool getwindowfocus)" = "$kiosk" ]; then back=$(($(now_ms) - stolen_at)); break; fi
        sleep 0.02
    done
    [ -n "$back" ] || fail "round $round: the kiosk did not get the focus back within 3 s"
    echo "round $round: focus back after $back ms"
    [ "$back" -gt "$worst" ] && worst="$back"
    saver_wait fieldFocus 1 2
    xdotool type --delay 10 abc
    saver_wait typed $((round * 3)) 2
    sleep 0.5
done
[ "$worst" -le 500 ] || fail "the focus came back only after $worst ms"
inputs_after="$(grep -c '^input' "$RIG_DIR/thief.log" || true)"
[ "$inputs_after" = "$inputs_before" ] || fail "the thief got $((inputs_after - inputs_before)) input events"
assert_no_desktop after-theft
assert_grab_held "after the theft"
unlock_type "" # the field holds "abcabcabc": a wrong password
unlock_wait_line message 'did not work' 5
unlock_type "$ORBO_TEST_PASSWORD"
saver_wait active 0 5
echo "focus checks passed (worst $worst ms)"
