#!/usr/bin/env bash
# A window that raises itself every 100 ms with _NET_WM_STATE_ABOVE: sampled every 100 ms for
# 5 s, it is never on screen for two frames in a row while the guard covers.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/guard-lib.sh"
guard_setup "$1"

RAISER=00FF00
rig_start_client "$RIG_DIR/raiser.out" window "$CLIENT" raiser 300 300 400 300 "$RAISER" 100 || fail "the raiser did not start"
guard_start_parent
guard_kill_parent
sleep 0.2
result="$("$CLIENT" sample 500 450 "$RAISER" 50 100)"
echo "raiser while covered: $result"
longest="$(echo "$result" | sed -n 's/.*longest=\([0-9]*\).*/\1/p')"
[ "$longest" -le 1 ] || fail "the raiser stayed above the guard for $longest frames in a row"
assert_covered with-raiser
unlock_with_password
