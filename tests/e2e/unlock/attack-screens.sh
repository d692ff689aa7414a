#!/usr/bin/env bash
# Attack: screens added and removed while locked (Xorg with the dummy driver). A new screen is
# covered within 0.5 s; after one is switched off nothing of the desktop shows either, and the
# lock keeps the keyboard.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/unlock-rig.sh"
unlock_setup "$1" --two-screens
unlock_start_host
unlock_lock
saver_wait covers 1 3
assert_no_desktop two-screens

# The new screen's centre: desktop until the cover comes. The time counts from the moment
# xrandr has switched the output on.
xrandr --addmode DUMMY2 800x600 2>/dev/null || true
# Meanwhile the screen that already had a cover must never show the desktop either.
"$X_CLIENT" sample 1792 384 "$DESKTOP" 100 10 >"$RIG_DIR/old-screen.sample" &
sampler=$!
asked_at="$(now_ms)"
xrandr --output DUMMY2 --mode 800x600 --right-of DUMMY1 || fail "cannot switch on DUMMY2"
added_at="$(now_ms)"
echo "xrandr took $((added_at - asked_at)) ms"
covered=""
while [ $(($(now_ms) - added_at)) -lt 3000 ]; do
    if "$X_CLIENT" sample 2704 300 "$DESKTOP" 1 0 | grep -q 'shown=0'; then
        covered=$(($(now_ms) - added_at))
        break
    fi
    sleep 0.02
done
[ -n "$covered" ] || fail "the new screen was not covered within 3 s"
echo "a new screen was covered $covered ms after it came on"
[ "$covered" -le 500 ] || fail "the new screen took $covered ms to cover"
saver_wait covers 2 2
wait "$sampler"
echo "the screen covered before, sampled every 10 ms meanwhile: $(cat "$RIG_DIR/old-screen.sample")"
grep -q 'shown=0 ' "$RIG_DIR/old-screen.sample" || fail "the screen covered before showed the desktop meanwhile"
sleep 0.3
assert_no_desktop three-screens
assert_grab_held "with a screen added"

xrandr --output DUMMY1 --off
saver_wait covers 1 3
sleep 0.3
assert_no_desktop screen-removed
assert_grab_held "with a screen removed"
unlock_open_card
unlock_type "$ORBO_TEST_PASSWORD"
saver_wait active 0 5
echo "screens added and removed held"
