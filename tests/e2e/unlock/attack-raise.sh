#!/usr/bin/env bash
# Attack: a window that asks to stay above everything (_NET_WM_STATE_ABOVE) and raises itself
# every 100 ms. Sampled every 100 ms for 5 s, it is never on screen for two samples in a row,
# with the lock alone and with the card open.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/unlock-rig.sh"
unlock_setup "$1"
RAISER=00FF00
rig_start_client "$RIG_DIR/raiser.out" window "$X_CLIENT" raiser 300 150 400 250 "$RAISER" 100 ||
    fail "the raiser did not start"
unlock_start_host
unlock_lock
for phase in locked card; do
    [ "$phase" = card ] && unlock_open_card
    result="$("$X_CLIENT" sample 500 275 "$RAISER" 50 100)"
    echo "raiser, $phase: $result"
    longest="$(echo "$result" | sed -n 's/.*longest=\([0-9]*\).*/\1/p')"
    [ "$longest" -le 1 ] || fail "$phase: the raiser stayed above the lock for $longest samples in a row"
    assert_no_desktop "raiser-$phase"
    shown="$(colour_pixels "raiser-$phase" "$RAISER")"
    echo "raiser pixels in the last screenshot: $shown"
done
assert_grab_held "with the raiser"
unlock_type "$ORBO_TEST_PASSWORD"
saver_wait active 0 5
echo "a self-raising window held under the lock"
